#include "Md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quil::platform {

Md5Digest Md5(std::span<const std::uint8_t> data) {
  Md5Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != digest.size())
    throw std::runtime_error("MD5 is not available");
  return digest;
}

} // namespace quil::platform
