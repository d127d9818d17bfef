/*
 * Builds test data and reference results apart from the tool: patterned bytes, OpenSSL's MD5 in
 * upper-case hex, and sparse files of a chosen length.
 */
#include "DigestTestSupport.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace quil::digest::test {

std::vector<std::uint8_t> PatternBytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
  return bytes;
}

std::string OpenSslMd5Hex(const std::vector<std::uint8_t> &bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("EVP_Digest failed");
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    // %02X writes two upper-case digits plus the NUL, which fills pair exactly.
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

void MakeSparseFile(const std::string &path, std::uint64_t length) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot create " + path);
  // ftruncate extends the file with a hole; the descriptor is closed before any throw.
  const bool sized = ftruncate(fd, static_cast<off_t>(length)) == 0;
  close(fd);
  if (!sized)
    throw std::runtime_error("cannot size " + path);
}

} // namespace quil::digest::test
