/*
 * Computes MD5 through OpenSSL's EVP interface, either in one call or piece by piece through a
 * context that Md5Stream holds as an untyped pointer. Every EVP failure, or a digest length other
 * than 16, throws std::runtime_error.
 */
#include "Md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quil::platform {
namespace {

[[noreturn]] void Unavailable() { throw std::runtime_error("MD5 is not available"); }

EVP_MD_CTX *Context(void *context) { return static_cast<EVP_MD_CTX *>(context); }

} // namespace

Md5Digest Md5(std::span<const std::uint8_t> data) {
  Md5Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != digest.size())
    Unavailable();
  return digest;
}

Md5Stream::Md5Stream() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(Context(context_), EVP_md5(), nullptr) != 1) {
    // Freeing here covers both a failed allocation and a failed init, since the destructor never
    // runs when the constructor throws.
    EVP_MD_CTX_free(Context(context_));
    Unavailable();
  }
}

Md5Stream::~Md5Stream() { EVP_MD_CTX_free(Context(context_)); }

void Md5Stream::Update(std::span<const std::uint8_t> data) {
  if (EVP_DigestUpdate(Context(context_), data.data(), data.size()) != 1)
    Unavailable();
}

Md5Digest Md5Stream::Final() {
  Md5Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(Context(context_), digest.data(), &length) != 1 || length != digest.size())
    Unavailable();
  return digest;
}

} // namespace quil::platform
