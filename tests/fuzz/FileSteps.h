// The steps of the file decryption and verification on a .qc or .qs file, as the file operations
// take them, with the world's work key as the user's and the signer's key.
#pragma once

#include "FuzzWorld.h"

#include <optional>
#include <string>

namespace quil::fuzz {

// The decryption of the .qc file at path up to the digest check; the plaintext's MD5, or nothing
// where the decryption stops before the body.
std::optional<Bytes> DecryptSteps(const std::string &path);

// The verification of the .qs file at path against digest, the signed file's MD5.
void VerifySteps(const std::string &path, ByteSpan digest);

} // namespace quil::fuzz
