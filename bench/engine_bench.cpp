// Engine speed: QTK3 through the dispatch entry against the bare recurrence, and the transforms.
#include "ComponentHost.h"
#include "Hooks.h"
#include "QuilcryptProgId.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

namespace {

using quil::platform::Bytes;
using quil::platform::ComponentObject;

const std::string EngineFile = std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE;

void Quiet(const quil::platform::MessageBoxRequest &) {}

// Loads the engine library and runs DllLoad once, on the first call, for all benchmarks; the
// message box hook is set to Quiet first, so no box the engine raises stops a run.
ComponentObject &LoadedEngine() {
  static ComponentObject engine = [] {
    quil::platform::SetMessageBoxHook(&Quiet);
    ComponentObject e = ComponentObject::CreateFromLibrary(EngineFile, quil::engine::HostProgId);
    e.CallVoid("DllLoad");
    return e;
  }();
  return engine;
}

// Seeded, so the same seed gives the same n bytes on every run; each byte is the low 8 bits of a
// draw.
Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto &v : b)
    v = static_cast<std::uint8_t>(random());
  return b;
}

// Three planes of 16 bytes: each value, below 16,777,214, is split into its low byte at c, middle
// at 16 + c and high at 32 + c; 0x123456 gives 0x56, 0x34 and 0x12.
Bytes RandomBlock(unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(48);
  for (int c = 0; c < 16; ++c) {
    const std::uint32_t d = random() % 16'777'214;
    b[c] = d & 255;
    b[16 + c] = (d >> 8) & 255;
    b[32 + c] = d >> 16;
  }
  return b;
}

// The mixer's recurrence in a plain loop, chained on its own output.
void BareQtk3Chain(benchmark::State &state) {
  // Zeroed once and kept across iterations, so each iteration starts from the last one's output.
  std::array<std::uint8_t, 256> b{};
  for (auto _ : state) {
    std::uint8_t a = 0;
    for (int pass = 0; pass < 3; ++pass)
      for (int j = 0; j < 256; ++j) {
        // Sums wrap modulo 256, and a carries the value just written, so each of the 768 steps
        // waits on the one before.
        const auto v = static_cast<std::uint8_t>(b[a] + b[j] + j);
        b[j] = v;
        a = v;
      }
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BareQtk3Chain);

// The same chain through the engine's dispatch entry: copy in, new array out, pump pass.
void DispatchQtk3Chain(benchmark::State &state) {
  auto qtk3 = LoadedEngine().Bind("QTK3");
  Bytes b(256, 0);
  for (auto _ : state) {
    // The result replaces b, so each call takes the previous output, as in the bare chain.
    b = qtk3.Call({&b});
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(DispatchQtk3Chain);

void DispatchQtk3ChainWithPumpHook(benchmark::State &state) {
  // Static, so it counts over every run of this function; the counter shows that total.
  static int passes = 0;
  quil::platform::SetPumpHook([] { ++passes; });
  auto qtk3 = LoadedEngine().Bind("QTK3");
  Bytes b(256, 0);
  for (auto _ : state) {
    b = qtk3.Call({&b});
    benchmark::DoNotOptimize(b.data());
  }
  // Removed so the benchmarks after this one run with no pump hook.
  quil::platform::SetPumpHook(nullptr);
  state.counters["pump_passes"] = passes;
}
BENCHMARK(DispatchQtk3ChainWithPumpHook);

void QuKey(benchmark::State &state) {
  auto quKey = LoadedEngine().Bind("QuKey");
  const Bytes key = RandomBytes(256, 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(quKey.Call({&key}));
}
BENCHMARK(QuKey)->Unit(benchmark::kMillisecond);

void QTK2(benchmark::State &state) {
  auto qtk2 = LoadedEngine().Bind("QTK2");
  const Bytes key = RandomBytes(256, 2);
  // The table comes from QuKey outside the loop, so only QTK2 is timed.
  const Bytes table = LoadedEngine().Call("QuKey", {&key});
  const Bytes block = RandomBlock(3);
  for (auto _ : state)
    benchmark::DoNotOptimize(qtk2.Call({&table, &block}));
}
BENCHMARK(QTK2)->Unit(benchmark::kMicrosecond);

void QTK1(benchmark::State &state) {
  auto qtk1 = LoadedEngine().Bind("QTK1");
  const Bytes key = RandomBytes(256, 4);
  const Bytes block = RandomBlock(5);
  for (auto _ : state)
    benchmark::DoNotOptimize(qtk1.Call({&key, &block}));
}
BENCHMARK(QTK1)->Unit(benchmark::kMicrosecond);

void DllLoad(benchmark::State &state) {
  auto dllLoad = LoadedEngine().Bind("DllLoad");
  for (auto _ : state)
    dllLoad.CallVoid();
}
BENCHMARK(DllLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
