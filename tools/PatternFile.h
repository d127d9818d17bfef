// A large input file for the developer helpers and the benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quil::tools {

// Writes a file of size bytes of a pattern that differs from block to block; throws when the
// file cannot be written.
void WritePattern(const std::filesystem::path &path, std::uint64_t size);

} // namespace quil::tools
