#include "FileReaders.h"

#include "Digests.h"
#include "Failures.h"
#include "FileStream.h"
#include "Files.h"
#include "KeyFile.h"
#include "MessageKey.h"

namespace quil::windows {
namespace {

// Larger chunks for the deciphering workers: fewer times they wait for each other.
constexpr std::size_t DecryptChunkSize = 4 << 20;

} // namespace

bool EncryptedFileHasBody(std::uint64_t length) { return length > EncryptedFile::HeadSize; }

Bytes ReadEncryptedHead(const std::string &path) {
  return keys::ReadExactHeadOf(path, EncryptedFile::HeadSize);
}

bool IsEncryptedHead(ByteSpan head) { return HasFormatHeader(head, FormatHeader::EncryptedMagic); }

platform::Md5Digest DecipherBody(int fd, const std::string &path, std::uint64_t length,
                                 ByteSpan messageKey, const std::function<void(ByteSpan)> &sink) {
  const std::uint64_t cipherLength = length - EncryptedFile::HeadSize;
  platform::Md5Stream md5;
  keys::BlockCipherStream cipher(messageKey, cipherLength,
                                 keys::BlockCipherStream::Direction::Decrypt);
  keys::Reading(path, [&] {
    platform::StreamFileRange(
        fd, EncryptedFile::HeadSize, cipherLength,
        {.Transform = [&](std::span<std::uint8_t> chunk) { cipher.Process(chunk); },
         .Sink =
             [&](ByteSpan chunk) {
               md5.Update(chunk);
               sink(chunk);
             }},
        DecryptChunkSize);
  });
  return md5.Final();
}

bool IsSignatureFileLength(std::uint64_t length) { return length == SignatureFile::Size; }

Bytes ReadSignatureFile(const std::string &path) {
  return keys::ReadExactHeadOf(path, SignatureFile::Size);
}

bool IsSignatureImage(ByteSpan image) {
  return HasFormatHeader(image, FormatHeader::SignatureMagic);
}

std::optional<Bytes> VerifiedSignerFingerprint(ByteSpan image, ByteSpan digest, ByteSpan table) {
  Bytes fingerprint = keys::DigestBytes(table);
  const Bytes expected = MakeSignatureBlock(digest, fingerprint);
  const Bytes decoded =
      keys::PublicTransform(table, keys::FieldOf(image, SignatureFile::Signature));
  if (!keys::SameBytes(decoded, expected))
    return std::nullopt;
  return fingerprint;
}

std::optional<std::uint64_t> SignedEncryptedSplit(std::uint64_t length) {
  if (length <= SignedEncryptedFile::OverheadSize)
    return std::nullopt;
  return length - SignatureFile::Size;
}

void WriteSignedEncryptedParts(int fd, std::uint64_t split, platform::AtomicFileWriter &signature,
                               platform::AtomicFileWriter &cipher) {
  keys::Writing(signature.Path(), [&] { signature.AppendFrom(fd, split, SignatureFile::Size); });
  keys::Writing(cipher.Path(), [&] { cipher.AppendFrom(fd, 0, split); });
}

} // namespace quil::windows
