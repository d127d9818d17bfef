// The readers of the files the main window takes in: the encrypted file (.qc), the signature
// file (.qs) and the encrypted and signed file (.sc). Every step that looks at bytes a stranger
// may have sent is one of these routines; the file operations call them in their order.
#pragma once

#include "FileFormats.h"
#include "Files.h"
#include "Md5.h"
#include "SharedState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quil::windows {

using Bytes = keys::Bytes;
using ByteSpan = std::span<const std::uint8_t>;

// ".qc": a file of length bytes holds ciphertext after its head.
bool EncryptedFileHasBody(std::uint64_t length);

// The head of the .qc file open as fd, named path. A file error, or a file shorter than the head
// (it shrank since it was measured), throws a read failure of path.
Bytes ReadEncryptedHead(int fd, const std::string &path);

// The head starts with the format header of an encrypted file.
bool IsEncryptedHead(ByteSpan head);

// The ciphertext after the head of the .qc file open as fd (length bytes in all), deciphered with
// messageKey and handed to sink chunk by chunk, in order, on a thread of its own while the MD5 is
// taken beside it; gives the plaintext's MD5. A read error throws a read failure of path; what
// sink throws goes to the caller.
platform::Md5Digest DecipherBody(int fd, const std::string &path, std::uint64_t length,
                                 ByteSpan messageKey, const std::function<void(ByteSpan)> &sink);

// ".qs": a file of length bytes can be a signature file.
bool IsSignatureFileLength(std::uint64_t length);

// The signature file at path; a file error, or a file that is (by now) shorter, throws a read
// failure of path.
Bytes ReadSignatureFile(const std::string &path);
// The same of the signature file open as fd, named path.
Bytes ReadSignatureFile(int fd, const std::string &path);

// The image starts with the format header of a signature file.
bool IsSignatureImage(ByteSpan image);

// The fingerprint of the public table when the signature in the image is that table's key's over
// digest; nothing when it is not.
std::optional<Bytes> VerifiedSignerFingerprint(ByteSpan image, ByteSpan digest, ByteSpan table);

// ".sc": where a file of length bytes splits into the encrypted file before and the signature
// file from there on; nothing when it is too short for both.
std::optional<std::uint64_t> SignedEncryptedSplit(std::uint64_t length);

// Copies the two parts of the .sc file open as fd, named path, into the atomic writers of their
// own files, which the caller commits: the signature file first, then the encrypted file in
// chunks, with the event pump run between them and progress(chunks done, chunks in all) after
// each, both on the caller's thread. A read error, or a file shorter than split + 92 bytes (it
// shrank since it was measured), throws a read failure of path; a write error the write failure
// of that part.
void WriteSignedEncryptedParts(int fd, const std::string &path, std::uint64_t split,
                               platform::AtomicFileWriter &signature,
                               platform::AtomicFileWriter &cipher,
                               const std::function<void(std::uint64_t, std::uint64_t)> &progress);

} // namespace quil::windows
