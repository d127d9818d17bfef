// MD5 (RFC 1321), the suite's digest of files, keys and texts.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quil::platform {

using Md5Digest = std::array<std::uint8_t, 16>;

Md5Digest Md5(std::span<const std::uint8_t> data);

// MD5 of data that arrives in pieces: Update in order, then Final once.
class Md5Stream {
public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream &) = delete;
  Md5Stream &operator=(const Md5Stream &) = delete;
  void Update(std::span<const std::uint8_t> data);
  Md5Digest Final();

private:
  void *context_; // EVP_MD_CTX
};

} // namespace quil::platform
