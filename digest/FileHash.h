// The file digest in blocks: a file of any size in bounded memory.
#pragma once

#include <cstddef>
#include <string>

namespace quil::digest {

inline constexpr std::size_t HashFileBlockSize = 32768;

// The MD5 of the file's contents as 32 upper-case hex digits, read in blocks of 32,768 bytes and
// never more at a time. Throws std::system_error: ENOENT when path names no regular file (a
// missing file, a folder), otherwise the error of the open or read; a file that becomes shorter
// while it is read fails with EIO rather than giving the digest of part of it.
// Runs the platform's message pump between blocks.
std::string HashFile(const std::string &path);

} // namespace quil::digest
