// Files of the digest tool's tests and their digests computed apart from the tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quil::digest::test {

// n bytes that differ from block to block, so that a lost or repeated block changes the digest.
std::vector<std::uint8_t> PatternBytes(std::size_t n);

// OpenSSL's MD5 of bytes held in memory, in upper-case hex.
std::string OpenSslMd5Hex(const std::vector<std::uint8_t> &bytes);

// A file of the given length that occupies no disk space (for the size limit).
void MakeSparseFile(const std::string &path, std::uint64_t length);

} // namespace quil::digest::test
