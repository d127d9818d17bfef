// The block cipher through EngineObject (by method name, with a pump hook installed), as whole
// arrays and streamed over a reused chunk, against the same recurrence on the mixer in a plain
// loop over a reused buffer, and CheckKeyFile over 1,000 key files.
//
//   build/bench/keys_bench
#include "BareChain.h"
#include "BenchSupport.h"
#include "Digests.h"
#include "Hooks.h"
#include "KeyFile.h"
#include "QuilcryptProgId.h"
#include "Registry.h"
#include "SharedState.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> allocations{0};

} // namespace

// Counts every allocation of the process, the engine's included. GCC cannot see that the
// replaced operator new allocates with malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using quil::bench::TempFolder;
using quil::keys::Bytes;

constexpr std::size_t DataSize = 64u << 20;

std::size_t pumpPasses = 0;
void CountingPump() { ++pumpPasses; }

// The engine created by name into the shared state, once per run.
void EnsureEngine() {
  static bool ready = false;
  if (ready)
    return;
  static const fs::path folder = TempFolder();
  setenv("QUILMET_REGISTRY", (folder / "components").c_str(), 1);
  quil::platform::RegisterProgId(quil::engine::ProgId,
                                 std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE);
  quil::platform::SetMessageBoxHook([](const quil::platform::MessageBoxRequest &) {});
  quil::keys::InitSharedState();
  quil::keys::Shared().EngineObject =
      quil::platform::ComponentObject::Create(quil::engine::HostProgId);
  quil::keys::Shared().EngineObject->CallVoid("DllLoad");
  ready = true;
}

const Bytes &Data() {
  static const Bytes data = [] {
    Bytes d(DataSize);
    for (std::size_t i = 0; i < d.size(); ++i)
      d[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    return d;
  }();
  return data;
}

const Bytes &Key() {
  static const Bytes key = [] {
    Bytes k(256);
    for (std::size_t i = 0; i < k.size(); ++i)
      k[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return k;
  }();
  return key;
}

void CipherThroughEngine(benchmark::State &state, bool decrypt) {
  EnsureEngine();
  const Bytes &data = Data();
  const quil::platform::PumpHook previous = quil::platform::SetPumpHook(&CountingPump);
  pumpPasses = 0;
  std::size_t allocated = 0;
  for (auto _ : state) {
    const std::size_t before = allocations.load();
    Bytes out =
        decrypt ? quil::keys::DecryptBlocks(Key(), data) : quil::keys::EncryptBlocks(Key(), data);
    allocated += allocations.load() - before;
    benchmark::DoNotOptimize(out.data());
  }
  quil::platform::SetPumpHook(previous);
  const double blocks = static_cast<double>(state.iterations()) * (DataSize / 256);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DataSize));
  state.counters["allocs_per_block"] = static_cast<double>(allocated) / blocks;
  state.counters["pump_passes"] =
      static_cast<double>(pumpPasses) / static_cast<double>(state.iterations());
}

void BM_EncryptBlocks(benchmark::State &state) { CipherThroughEngine(state, false); }
void BM_DecryptBlocks(benchmark::State &state) { CipherThroughEngine(state, true); }

// The bare chain over one buffer allocated and touched before timing, encrypted in place again
// in every iteration (its contents do not change its speed).
void BM_BareQtk3Chain(benchmark::State &state) {
  Bytes buffer = Data();
  for (auto _ : state) {
    quil::bench::BareChainInPlace(Key(), buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DataSize));
}

// The block cipher through EngineObject streamed over one reused 1 MiB chunk, as the file
// operations run it: no output array allocated afresh.
void BM_BlockCipherStream(benchmark::State &state) {
  EnsureEngine();
  const quil::platform::PumpHook previous = quil::platform::SetPumpHook(&CountingPump);
  Bytes chunk(1 << 20);
  for (auto _ : state) {
    quil::keys::BlockCipherStream stream(Key(), DataSize,
                                         quil::keys::BlockCipherStream::Direction::Encrypt);
    for (std::size_t at = 0; at < DataSize; at += chunk.size()) {
      std::copy_n(Data().begin() + static_cast<std::ptrdiff_t>(at), chunk.size(), chunk.begin());
      stream.Process(chunk);
    }
    benchmark::DoNotOptimize(chunk.data());
  }
  quil::platform::SetPumpHook(previous);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DataSize));
}

// Both in turn in every iteration, so that drift of the machine hits both alike; the counter is
// the throughput through EngineObject as a share of the bare chain's. EncryptBlocks and
// DecryptBlocks return a fresh array, whose new pages they pay for.
void EngineShareOfBare(benchmark::State &state, bool decrypt) {
  EnsureEngine();
  const quil::platform::PumpHook previous = quil::platform::SetPumpHook(&CountingPump);
  using Clock = std::chrono::steady_clock;
  Clock::duration bare{}, engine{};
  Bytes reference = Data();
  quil::bench::BareChainInPlace(Key(), reference);
  Bytes buffer = Data(); // touched before timing
  bool same = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    quil::bench::BareChainInPlace(Key(), buffer);
    const auto t1 = Clock::now();
    const Bytes out = decrypt ? quil::keys::DecryptBlocks(Key(), reference)
                              : quil::keys::EncryptBlocks(Key(), Data());
    const auto t2 = Clock::now();
    bare += t1 - t0;
    engine += t2 - t1;
    same = same && out == (decrypt ? Data() : reference);
  }
  quil::platform::SetPumpHook(previous);
  if (!same)
    state.SkipWithError("the engine's cipher differs from the bare chain");
  state.counters["engine_share_of_bare"] =
      std::chrono::duration<double>(bare) / std::chrono::duration<double>(engine);
}

void BM_EncryptShareOfBare(benchmark::State &state) { EngineShareOfBare(state, false); }
void BM_DecryptShareOfBare(benchmark::State &state) { EngineShareOfBare(state, true); }

void BM_CheckKeyFile1000(benchmark::State &state) {
  EnsureEngine();
  const fs::path folder = TempFolder();
  quil::keys::HolderFields holder;
  holder.ValidUntil = {2099, 12, 31};
  holder.BirthDate = {1980, 1, 1};
  holder.UserName = "测试";
  const Bytes record = quil::keys::BuildKeyRecord(holder, Key(), "password");
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) {
    paths.push_back((folder / (std::to_string(i) + ".key")).string());
    std::ofstream(paths.back(), std::ios::binary)
        .write(reinterpret_cast<const char *>(record.data()),
               static_cast<std::streamsize>(record.size()));
  }
  // One pass first, so that the files written just now are settled in the page cache.
  for (const std::string &path : paths)
    benchmark::DoNotOptimize(quil::keys::CheckKeyFile(path));
  std::size_t valid = 0;
  for (auto _ : state)
    for (const std::string &path : paths)
      valid += quil::keys::CheckKeyFile(path) == quil::keys::KeyCheck::Valid;
  if (valid != paths.size() * state.iterations())
    state.SkipWithError("a key file did not check as valid");
  state.counters["files"] = 1000;
  state.counters["per_file_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fs::remove_all(folder);
}

BENCHMARK(BM_BareQtk3Chain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BlockCipherStream)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncryptBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecryptBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncryptShareOfBare)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_DecryptShareOfBare)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_CheckKeyFile1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
