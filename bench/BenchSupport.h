// Pieces the benchmarks share: scratch folders and files, timing an operation beside a reference
// in the same iterations, and the memory an operation adds.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quil::bench {

// A fresh folder under the system's temporary folder; the caller removes it.
std::filesystem::path TempFolder();

// A fresh folder under parent; the caller removes it.
std::filesystem::path TempFolderIn(const std::filesystem::path &parent);

// The file system that holds path and its device, for example "ext4 on /dev/vda" or "tmpfs on
// tmpfs".
std::string FileSystemOf(const std::filesystem::path &path);

struct SideBySideSeconds {
  double operation = 0; // over all iterations
  double reference = 0;
};

// Runs operation and reference in turn in every iteration, so that drift of the machine hits
// both alike. Reports bytes per iteration, under ratioName the operation's time as a multiple of
// the reference's, and the seconds of each per iteration; returns both times. An operation that
// returns false ends the benchmark with an error. tidy, if given, runs after each turn outside
// both times: removing an output costs the file system time that no operation should be billed.
SideBySideSeconds SideBySide(benchmark::State &state, std::uint64_t bytes,
                             const std::function<bool()> &operation,
                             const std::function<void()> &reference, const char *ratioName,
                             const std::function<void()> &tidy = {});

// The peak resident size during operation less the resident size before it, in MB: the kernel's
// high-water mark is reset right before the operation starts.
double AddedMegabytes(const std::function<void()> &operation);

} // namespace quil::bench
