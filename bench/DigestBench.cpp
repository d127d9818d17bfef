// The digest tool's HashFile over a 1 GB file against OpenSSL's MD5 of the same bytes held in
// memory, timed in the same iterations (the file is in the page cache, as after any recent
// read), and the memory HashFile adds on a 64 MB and on a 1 GB file.
//
//   build/bench/digest_bench
#include "BenchSupport.h"
#include "DigestHex.h"
#include "FileHash.h"
#include "Files.h"
#include "Md5.h"
#include "PatternFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t SmallFileSize = 64u << 20;
constexpr std::uint64_t LargeFileSize = 1u << 30;

// The two files, written once and removed at exit.
struct Files {
  Files() {
    quil::tools::WritePattern(small, SmallFileSize);
    quil::tools::WritePattern(large, LargeFileSize);
  }
  ~Files() { fs::remove_all(folder); }
  const fs::path folder = quil::bench::TempFolder();
  const std::string small = (folder / "64MB.bin").string();
  const std::string large = (folder / "1GB.bin").string();
};

const Files &TheFiles() {
  static const Files files;
  return files;
}

// The large file's bytes, read (and so touched) before timing.
const std::vector<std::uint8_t> &LargeInMemory() {
  static const std::vector<std::uint8_t> bytes = quil::platform::ReadWholeFile(TheFiles().large);
  return bytes;
}

void BM_HashFile1GB(benchmark::State &state) {
  const std::string &file = TheFiles().large;
  const std::vector<std::uint8_t> &memory = LargeInMemory();
  const std::string expected = quil::digest::BytesToHex(quil::platform::Md5(memory));
  const auto seconds = quil::bench::SideBySide(
      state, LargeFileSize, [&] { return quil::digest::HashFile(file) == expected; },
      [&] { benchmark::DoNotOptimize(quil::platform::Md5(memory)); }, "times_openssl");
  const double megabytes = static_cast<double>(state.iterations() * LargeFileSize) / 1e6;
  state.counters["hashfile_MB_per_s"] = megabytes / seconds.operation;
  state.counters["openssl_MB_per_s"] = megabytes / seconds.reference;
  // HashFile's throughput as a share of OpenSSL's over the same bytes in memory.
  state.counters["share_of_openssl"] = seconds.reference / seconds.operation;
}

void BM_HashFileMemoryAdded(benchmark::State &state) {
  double small = 0, large = 0;
  // Once before measuring: the first digest of the process sets up OpenSSL's tables.
  quil::digest::HashFile(TheFiles().small);
  for (auto _ : state) {
    small = quil::bench::AddedMegabytes([] { quil::digest::HashFile(TheFiles().small); });
    large = quil::bench::AddedMegabytes([] { quil::digest::HashFile(TheFiles().large); });
  }
  state.counters["64MB_file_MB"] = small;
  state.counters["1GB_file_MB"] = large;
}

BENCHMARK(BM_HashFileMemoryAdded)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HashFile1GB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
