// The pieces every encryption and signature of the main program is made of, files and texts
// alike: the message key, its wrapped form, the signature block and the format header.
#pragma once

#include "FileFormats.h"
#include "SharedState.h"

#include <cstdint>
#include <span>

namespace quil::windows {

using Bytes = keys::Bytes;

// 256 bytes for one message: StirEntropyPool, a copy of the pool, StirEntropyPool again; then
// every byte 0xFF of the copy becomes its own index (so a 0xFF at index 255 stays). The pool is
// only read. The caller wipes the key after use.
Bytes MakeMessageKey();

// The message key from a copy of the pool: its first 256 bytes, each 0xFF replaced by its index.
Bytes MessageKeyFromPool(std::span<const std::uint8_t> pool);

// The message key in six QTK2 blocks under the recipient's public table: blocks 0 to 4 wrap key
// bytes 48k..48k+47, block 5 wraps bytes 240..255 followed by 0..31.
Bytes WrapMessageKey(std::span<const std::uint8_t> messageKey,
                     std::span<const std::uint8_t> publicTable);

// The message key back from the six blocks with QTK1 of privateKey: blocks 0 to 4 give 48 bytes
// each, block 5 its first 16. Nothing tells whether the key was the right one.
Bytes UnwrapMessageKey(std::span<const std::uint8_t> wrapped,
                       std::span<const std::uint8_t> privateKey);

// The 48 bytes a signature transforms: the digest of the signed data, the signer's fingerprint,
// 15 zero bytes and the byte 1.
Bytes MakeSignatureBlock(std::span<const std::uint8_t> digest,
                         std::span<const std::uint8_t> fingerprint);

// The signature of a signature block: QTK1 of the signer's private key.
Bytes SignBlock(std::span<const std::uint8_t> privateKey, std::span<const std::uint8_t> block);

// The format header's test and writer, shared with the key files.
using keys::HasFormatHeader;
using keys::PutFormatHeader;

} // namespace quil::windows
