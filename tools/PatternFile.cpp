/*
 * Writes a file of any size, chunk by chunk, with each byte computed from its absolute offset.
 */
#include "PatternFile.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace quil::tools {

void WritePattern(const std::filesystem::path &path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  for (std::uint64_t at = 0; at < size; at += chunk.size()) {
    for (std::size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = static_cast<char>((at + i) * 2654435761u >> 13);
    // The last write is cut to size - at.
    out.write(chunk.data(),
              static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size(), size - at)));
  }
  // Stream errors stick, so this single check also catches a failed open or an earlier write.
  if (!out.flush())
    throw std::runtime_error("cannot write " + path.string());
}

} // namespace quil::tools
