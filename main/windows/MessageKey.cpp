/*
 * Builds the message key from the entropy pool, wraps it block by block under a public table and
 * unwraps it with the engine's bound QTK1 call, and builds and signs the signature block. Every
 * routine checks only that each input is long enough: longer inputs are accepted and their extra
 * bytes ignored. Copies that hold key bytes are wiped before the routine returns; the message key
 * itself goes to the caller.
 */
#include "MessageKey.h"

#include "KeyFile.h"

#include <algorithm>
#include <stdexcept>

namespace quil::windows {
namespace {

// For a 256-byte key in 48-byte blocks this gives 5 whole blocks and 256 − 240 = 16 tail bytes.
constexpr std::size_t WholeBlocks = MessageKeySize / DigitBlockSize; // blocks 0 to 4
constexpr std::size_t TailBytes = MessageKeySize - WholeBlocks * DigitBlockSize;

// A lower bound only: an input longer than size passes.
void RequireSize(std::span<const std::uint8_t> bytes, std::size_t size, const char *what) {
  if (bytes.size() < size)
    throw std::invalid_argument(std::string(what) + " too short");
}

} // namespace

Bytes MakeMessageKey() {
  keys::StirEntropyPool();
  Bytes key = MessageKeyFromPool(keys::Shared().EntropyPool);
  keys::StirEntropyPool();
  return key;
}

Bytes MessageKeyFromPool(std::span<const std::uint8_t> pool) {
  RequireSize(pool, MessageKeySize, "entropy pool");
  Bytes key(pool.begin(), pool.begin() + MessageKeySize);
  // A 0xFF at index 7 becomes 0x07, while one at index 255 stays 0xFF.
  for (std::size_t i = 0; i < MessageKeySize; ++i)
    if (key[i] == 0xFF)
      key[i] = static_cast<std::uint8_t>(i);
  return key;
}

Bytes WrapMessageKey(std::span<const std::uint8_t> messageKey,
                     std::span<const std::uint8_t> publicTable) {
  RequireSize(messageKey, MessageKeySize, "message key");
  Bytes wrapped;
  wrapped.reserve(WrappedMessageKeySize);
  Bytes piece(DigitBlockSize);
  // Piece k takes key indices 48k to 48k+47 modulo the key size; for k = 5 these are 240 to 287,
  // that is bytes 240..255 and then 0..31.
  for (std::size_t k = 0; k < WrappedBlocks; ++k) {
    // Block 5 runs past the key's end and wraps around to its start.
    for (std::size_t j = 0; j < DigitBlockSize; ++j)
      piece[j] = messageKey[(k * DigitBlockSize + j) % MessageKeySize];
    // The wrapped key is the blocks in order, so its length is the sum of what the transform
    // returns for each.
    const Bytes block = keys::PublicTransform(publicTable, piece);
    wrapped.insert(wrapped.end(), block.begin(), block.end());
  }
  // The piece last held key bytes, so it is cleared before it is freed.
  keys::Wipe(piece);
  return wrapped;
}

Bytes UnwrapMessageKey(std::span<const std::uint8_t> wrapped,
                       std::span<const std::uint8_t> privateKey) {
  RequireSize(wrapped, WrappedMessageKeySize, "wrapped message key");
  const platform::BoundMethod qtk1 = keys::Engine().Bind("QTK1");
  // The engine call takes Bytes objects, so the private key is copied here and the copy is wiped
  // once all blocks are done.
  Bytes key(privateKey.begin(), privateKey.end());
  Bytes messageKey;
  messageKey.reserve(MessageKeySize);
  for (std::size_t k = 0; k < WrappedBlocks; ++k) {
    const Bytes block(wrapped.begin() + k * DigitBlockSize,
                      wrapped.begin() + (k + 1) * DigitBlockSize);
    Bytes plain = qtk1.Call({&key, &block});
    // A shorter result would make the copy of take bytes below read past its end.
    if (plain.size() < DigitBlockSize)
      throw std::runtime_error("QTK1: result of the wrong size");
    // Block 5 gives only its first 16 bytes: 5 × 48 + 16 = 256 key bytes in all.
    const std::size_t take = k < WholeBlocks ? DigitBlockSize : TailBytes;
    messageKey.insert(messageKey.end(), plain.begin(), plain.begin() + take);
    keys::Wipe(plain);
  }
  keys::Wipe(key);
  return messageKey;
}

Bytes MakeSignatureBlock(std::span<const std::uint8_t> digest,
                         std::span<const std::uint8_t> fingerprint) {
  RequireSize(digest, SignatureBlock::Digest.size, "digest");
  RequireSize(fingerprint, SignatureBlock::Fingerprint.size, "fingerprint");
  // Zero-filled, so every byte not set below stays zero.
  Bytes block(SignatureBlock::Size, 0);
  std::copy_n(digest.begin(), SignatureBlock::Digest.size,
              block.begin() + SignatureBlock::Digest.offset);
  std::copy_n(fingerprint.begin(), SignatureBlock::Fingerprint.size,
              block.begin() + SignatureBlock::Fingerprint.offset);
  block[SignatureBlock::LastByte] = 1;
  return block;
}

Bytes SignBlock(std::span<const std::uint8_t> privateKey, std::span<const std::uint8_t> block) {
  Bytes key(privateKey.begin(), privateKey.end());
  const Bytes in(block.begin(), block.end());
  Bytes signature = keys::Engine().Call("QTK1", {&key, &in});
  // The copy is wiped before the size check, so a throw does not leave it behind.
  keys::Wipe(key);
  if (signature.size() != DigitBlockSize)
    throw std::runtime_error("QTK1: signature of the wrong size");
  return signature;
}

} // namespace quil::windows
