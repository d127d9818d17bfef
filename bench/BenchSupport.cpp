/*
 * Linux-only helpers that read /proc: scratch folders from mkdtemp, the file system under a path
 * from mountinfo, and added memory from the status page. SideBySide times the operation and then
 * the reference within each iteration, with tidy outside both clocks.
 */
#include "BenchSupport.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace quil::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Returns the number after the first line that starts with field, in kB, or -1 when no line
// matches.
long StatusKilobytes(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

} // namespace

std::filesystem::path TempFolder() { return TempFolderIn(std::filesystem::temp_directory_path()); }

std::filesystem::path TempFolderIn(const std::filesystem::path &parent) {
  std::string pattern = (parent / "quilmet-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why it gets the string's own buffer.
  if (mkdtemp(pattern.data()) == nullptr)
    std::abort();
  return pattern;
}

std::string FileSystemOf(const std::filesystem::path &path) {
  // The mount whose point is the longest leading part of the path. A line of mountinfo: id,
  // parent, major:minor, root, mount point, options, optional fields, "-", type, source, options.
  const std::string where = std::filesystem::canonical(path).string();
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line, best, found = "unknown";
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point, field, type, source;
    fields >> id >> parent >> numbers >> root >> point;
    // Skips the optional fields, which run up to the lone "-".
    while (fields >> field && field != "-") {
    }
    fields >> type >> source;
    // A mount point must match whole path components: "/home" holds "/home/a" but not "/homes".
    // When where equals point, the first test already holds, so the index stays in range.
    const bool holds = where == point || point == "/" ||
                       (where.rfind(point, 0) == 0 && where[point.size()] == '/');
    // With ">=", a later line for the same point wins, so a mount stacked over another is
    // reported.
    if (holds && point.size() >= best.size()) {
      best = point;
      found = type + " on " + source;
    }
  }
  return found;
}

SideBySideSeconds SideBySide(benchmark::State &state, std::uint64_t bytes,
                             const std::function<bool()> &operation,
                             const std::function<void()> &reference, const char *ratioName,
                             const std::function<void()> &tidy) {
  Clock::duration operationTime{}, referenceTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!operation()) {
      state.SkipWithError("the operation did not complete");
      // On failure, no counters are set and both times come back zero.
      return {};
    }
    const auto t1 = Clock::now();
    reference();
    const auto t2 = Clock::now();
    operationTime += t1 - t0;
    referenceTime += t2 - t1;
    if (tidy)
      tidy();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  const SideBySideSeconds seconds{std::chrono::duration<double>(operationTime).count(),
                                  std::chrono::duration<double>(referenceTime).count()};
  // For example, 3 s of operation against 1.5 s of reference gives 2.
  state.counters[ratioName] = seconds.operation / seconds.reference;
  const double iterations = static_cast<double>(state.iterations());
  state.counters["operation_s"] = seconds.operation / iterations;
  state.counters["reference_s"] = seconds.reference / iterations;
  return seconds;
}

double AddedMegabytes(const std::function<void()> &operation) {
  // Writing "5" to clear_refs resets VmHWM to the current resident size, so a VmRSS of 100000 kB
  // and a later peak of 165536 kB give 64 MB.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKilobytes("VmRSS:");
  operation();
  return static_cast<double>(StatusKilobytes("VmHWM:") - before) / 1024.0;
}

} // namespace quil::bench
