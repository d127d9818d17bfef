// The files the main window writes and reads: the encrypted file (.qc), the signature file (.qs)
// and the encrypted and signed file (.sc). Every reader and writer takes its offsets from here.
#pragma once

#include "KeyFileLayout.h"

#include <cstddef>

namespace quil::windows {

using keys::Field;
namespace FormatHeader = keys::FormatHeader;

// The 256 random bytes that key the block cipher for one file or one text.
inline constexpr std::size_t MessageKeySize = 256;
// One QTK2 / QTK1 block.
inline constexpr std::size_t DigitBlockSize = 48;
// The message key in six blocks under the recipient's public table.
inline constexpr std::size_t WrappedBlocks = 6;
inline constexpr std::size_t WrappedMessageKeySize = WrappedBlocks * DigitBlockSize;

// The 48 bytes every signature transforms.
namespace SignatureBlock {
inline constexpr Field Digest{0, 16};
inline constexpr Field Fingerprint{16, 16};
inline constexpr Field Zeros{32, 15};
inline constexpr std::size_t LastByte = 47;
inline constexpr std::size_t Size = DigitBlockSize;
} // namespace SignatureBlock

// ".qc": the head, then the ciphertext of the n plaintext bytes.
namespace EncryptedFile {
inline constexpr Field Magic = FormatHeader::Magic;
inline constexpr Field Version = FormatHeader::Version;
inline constexpr Field WrappedMessageKey{FormatHeader::Size, WrappedMessageKeySize};
inline constexpr Field RecipientFingerprint{WrappedMessageKey.end(), 16};
inline constexpr Field PlaintextDigest{RecipientFingerprint.end(), 16};
inline constexpr std::size_t HeadSize = PlaintextDigest.end();
inline constexpr const char *Suffix = ".qc";
static_assert(RecipientFingerprint.offset == 300 && PlaintextDigest.offset == 316 &&
              HeadSize == 332);
} // namespace EncryptedFile

// ".qs": exactly 92 bytes.
namespace SignatureFile {
inline constexpr Field Magic = FormatHeader::Magic;
inline constexpr Field Version = FormatHeader::Version;
inline constexpr Field SignedDigest{FormatHeader::Size, 16};
inline constexpr Field SignerFingerprint{SignedDigest.end(), 16};
inline constexpr Field Signature{SignerFingerprint.end(), DigitBlockSize};
inline constexpr std::size_t Size = Signature.end();
inline constexpr const char *Suffix = ".qs";
static_assert(SignerFingerprint.offset == 28 && Signature.offset == 44 && Size == 92);
} // namespace SignatureFile

// ".sc": an encrypted file followed by the signature file of the same plaintext; the last 92
// bytes are the signature file, nothing marks the boundary.
namespace SignedEncryptedFile {
inline constexpr std::size_t OverheadSize = EncryptedFile::HeadSize + SignatureFile::Size;
inline constexpr const char *Suffix = ".sc";
static_assert(OverheadSize == 424);
} // namespace SignedEncryptedFile

} // namespace quil::windows
