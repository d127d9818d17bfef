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

// The size bytes of the file open as fd from offset on; a read error, or a file that ends before
// them, throws a read failure of path.
Bytes ReadExactAt(int fd, const std::string &path, std::uint64_t offset, std::size_t size) {
  Bytes bytes(size);
  keys::Reading(path, [&] { platform::ReadExactlyAt(fd, offset, bytes, path); });
  return bytes;
}

} // namespace

bool EncryptedFileHasBody(std::uint64_t length) { return length > EncryptedFile::HeadSize; }

Bytes ReadEncryptedHead(int fd, const std::string &path) {
  return ReadExactAt(fd, path, 0, EncryptedFile::HeadSize);
}

bool IsEncryptedHead(ByteSpan head) { return HasFormatHeader(head, FormatHeader::EncryptedMagic); }

platform::Md5Digest DecipherBody(int fd, const std::string &path, std::uint64_t length,
                                 ByteSpan messageKey, const std::function<void(ByteSpan)> &sink) {
  const std::uint64_t cipherLength = length - EncryptedFile::HeadSize;
  platform::Md5Stream md5;
  keys::BlockCipherStream cipher(messageKey, cipherLength,
                                 keys::BlockCipherStream::Direction::Decrypt);
  // The digest and the write take the same chunk on threads of their own.
  platform::StreamStages stages{.Sink = sink,
                                .BesideSink = [&](ByteSpan chunk) { md5.Update(chunk); }};
  if (cipher.Ahead()) { // on workers, which go on to the next chunk while one is ending
    stages.BeginTransform = [&](std::span<std::uint8_t> chunk) { cipher.Begin(chunk); };
    stages.FinishTransform = [&] { cipher.FinishOldest(); };
  } else {
    stages.Transform = [&](std::span<std::uint8_t> chunk) { cipher.Process(chunk); };
  }
  keys::Reading(path, [&] {
    platform::StreamFileRange(fd, EncryptedFile::HeadSize, cipherLength, stages, DecryptChunkSize);
  });
  return md5.Final();
}

bool IsSignatureFileLength(std::uint64_t length) { return length == SignatureFile::Size; }

Bytes ReadSignatureFile(const std::string &path) {
  return keys::ReadExactHeadOf(path, SignatureFile::Size);
}

Bytes ReadSignatureFile(int fd, const std::string &path) {
  return ReadExactAt(fd, path, 0, SignatureFile::Size);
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

void WriteSignedEncryptedParts(int fd, const std::string &path, std::uint64_t split,
                               platform::AtomicFileWriter &signature,
                               platform::AtomicFileWriter &cipher,
                               const std::function<void(std::uint64_t, std::uint64_t)> &progress) {
  const Bytes tail = ReadExactAt(fd, path, split, SignatureFile::Size);
  keys::Writing(signature.Path(), [&] { signature.Append(tail); });
  // The write stage's failures are told as the part's; what is left is the reading of path.
  const std::uint64_t chunks = (split + platform::StreamChunkSize - 1) / platform::StreamChunkSize;
  std::uint64_t copied = 0;
  keys::Reading(path, [&] {
    platform::StreamFileRange(
        fd, 0, split,
        {.Transform = [&](std::span<std::uint8_t>) { progress(++copied, chunks); },
         .Sink =
             [&](ByteSpan chunk) { keys::Writing(cipher.Path(), [&] { cipher.Append(chunk); }); }});
  });
}

} // namespace quil::windows
