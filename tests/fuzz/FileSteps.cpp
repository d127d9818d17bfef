/*
 * Replays the file operations' decryption of a .qc file and verification of a .qs file, step by
 * step, so a fuzz target can drive every reading step with any input. The world's work key acts as
 * both recipient and signer. Comparison results are computed and thrown away, so the steps go on
 * whatever they find.
 */
#include "FileSteps.h"

#include "FileReaders.h"
#include "Files.h"
#include "MessageKey.h"

#include <algorithm>

namespace quil::fuzz {

namespace L = keys::KeyFileLayout;
using namespace windows;

std::optional<Bytes> DecryptSteps(const std::string &path) {
  const World &world = TheWorld();
  const std::uint64_t length = platform::RegularFileLength(path).value_or(0);
  // A missing file counts as length 0, so it stops here with no read, like any file too short to
  // hold a body.
  if (!EncryptedFileHasBody(length))
    return std::nullopt;
  const Bytes head = ReadEncryptedHead(path);
  const ByteSpan named = keys::FieldOf(ByteSpan(head), EncryptedFile::RecipientFingerprint);
  (void)std::ranges::equal(named, keys::FieldOf(ByteSpan(world.work), L::KeyFingerprint));
  if (!IsEncryptedHead(head))
    return std::nullopt;
  keys::Secret messageKey{UnwrapMessageKey(
      keys::FieldOf(ByteSpan(head), EncryptedFile::WrappedMessageKey), world.workPrivateKey)};
  const platform::FileDescriptor fd = platform::OpenRegularFile(path);
  // The empty callback drops each deciphered piece; only the running digest is kept.
  const platform::Md5Digest digest =
      DecipherBody(fd.get(), path, length, messageKey.bytes, [](ByteSpan) {});
  (void)std::ranges::equal(digest, keys::FieldOf(ByteSpan(head), EncryptedFile::PlaintextDigest));
  return Bytes(digest.begin(), digest.end());
}

void VerifySteps(const std::string &path, ByteSpan digest) {
  const World &world = TheWorld();
  if (!IsSignatureFileLength(platform::RegularFileLength(path).value_or(0)))
    return;
  const Bytes signature = ReadSignatureFile(path);
  if (!IsSignatureImage(signature))
    return;
  VerifiedSignerFingerprint(signature, digest, keys::FieldOf(ByteSpan(world.work), L::PublicTable));
}

} // namespace quil::fuzz
