/*
 * Builds, checks and unlocks 65,536-byte key records. BuildKeyRecord fills in the holder fields
 * and masks the private key with the password stream. It then gets the public table from the
 * engine's QuKey and writes the fingerprint and info digest over the finished fields. It then
 * signs a 48-byte block with QTK1. CheckKeyFile and KeyRecordSound repeat those tests: a QTK2 of
 * the self-signature must reproduce the same block that SignedBlockOf builds. UnlockPrivateKey
 * reverses the mask and accepts the key only when QuKey of it digests to the expected fingerprint.
 * Private key bytes and password streams are wiped once used.
 */
#include "KeyFile.h"

#include "Files.h"

#include "AnsiCodePage.h"
#include "Digests.h"
#include "Md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quil::keys {
namespace {

namespace L = KeyFileLayout;

[[noreturn]] void ThrowErrno(int error, const std::string &path) {
  throw std::system_error(error, std::generic_category(), path);
}

using Fd = platform::FileDescriptor;

// These errors mean no regular file is at the path; the check turns them into Invalid rather than
// an exception.
bool IsMissingPath(int error) { return error == ENOENT || error == ENOTDIR || error == EISDIR; }

// Opens path the way the check probes it: for reading and writing, creating an empty file when
// none exists; a file without write rights is opened for reading. Returns -1 when there is no
// file to open (missing, a folder, or a folder that cannot take a new file).
int OpenForCheck(const std::string &path) {
  // O_CREAT makes a missing file empty when its folder exists. O_NONBLOCK keeps the open of a FIFO
  // from waiting; S_ISREG rejects such a FIFO afterwards.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd >= 0)
    return fd;
  const int error = errno;
  if (IsMissingPath(error))
    return -1;
  // Only errors about rights, read-only media or a busy executable are retried read-only; any
  // other error throws.
  if (error != EACCES && error != EPERM && error != EROFS && error != ETXTBSY)
    ThrowErrno(error, path);
  const int readOnly = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (readOnly >= 0)
    return readOnly;
  if (IsMissingPath(errno))
    return -1;
  ThrowErrno(errno, path);
}

// Reads exactly out.size() bytes from offset; false when the file ends first.

Bytes SignedBlockOf(std::span<const std::uint8_t> record) {
  // Build and check both derive the signed block here, so a signature matches only when both
  // digests and the header are unchanged and the last byte is 1.
  Bytes block(L::SignedBlock::Size, 0);
  const auto digests = FieldOf(record, L::SignedDigests);
  const auto header = FieldOf(record, L::SignedHeader);
  std::copy(digests.begin(), digests.end(), block.begin() + L::SignedBlock::Digests.offset);
  std::copy(header.begin(), header.end(), block.begin() + L::SignedBlock::Header.offset);
  block[L::SignedBlock::LastByte] = 1;
  return block;
}

// Compares year, then month, then day; an equal date is not later, so the ValidUntil day itself
// still counts as valid.
bool IsLaterThan(const platform::LocalTime &today, int year, int month, int day) {
  if (today.year != year)
    return today.year > year;
  if (today.month != month)
    return today.month > month;
  return today.day > day;
}

void PutDate(std::span<std::uint8_t> record, Field field, const KeyDate &date, int baseYear) {
  const int values[3] = {date.year - baseYear, date.month, date.day};
  // Each part must fit one byte: a year 300 past baseYear throws, and so does a year before
  // baseYear.
  for (int i = 0; i < 3; ++i) {
    if (values[i] < 0 || values[i] > 255)
      throw std::invalid_argument("key record: a date does not fit its byte");
    record[field.offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(values[i]);
  }
}

void PutText(std::span<std::uint8_t> record, Field field, std::string_view text) {
  const Bytes bytes = platform::ToAnsiBytes(text);
  // A text that fills the field exactly fits; one more ANSI byte throws. An empty text leaves the
  // field all blanks.
  if (bytes.size() > field.size)
    throw std::length_error("key record: text wider than its field");
  const auto target = FieldOf(record, field);
  std::fill(target.begin(), target.end(), L::Blank);
  std::copy(bytes.begin(), bytes.end(), target.begin());
}

} // namespace

Bytes PublicTransform(std::span<const std::uint8_t> table, std::span<const std::uint8_t> block) {
  const Bytes tableArg(table.begin(), table.end());
  const Bytes blockArg(block.begin(), block.end());
  return Engine().Call("QTK2", {&tableArg, &blockArg});
}

Bytes PrivateTransform(std::span<const std::uint8_t> privateKey,
                       std::span<const std::uint8_t> block) {
  const Secret keyArg{Bytes(privateKey.begin(), privateKey.end())};
  const Bytes blockArg(block.begin(), block.end());
  Bytes result = Engine().Call("QTK1", {&keyArg.bytes, &blockArg});
  // A result of any other size would not fit the 48-byte SelfSignature, so it throws instead.
  if (result.size() != blockArg.size())
    throw std::runtime_error("QTK1: result of the wrong size");
  return result;
}

bool KeyRecordSound(std::span<const std::uint8_t> record) {
  if (record.size() < L::FileSize)
    return false;
  // The tests short-circuit, so the engine is called only when the fingerprint and the info digest
  // both hold.
  return SameBytes(DigestBytes(FieldOf(record, L::PublicTable)),
                   FieldOf(record, L::KeyFingerprint)) &&
         SameBytes(DigestBytes(FieldOf(record, L::InfoCovered)), FieldOf(record, L::InfoDigest)) &&
         PublicTransform(FieldOf(record, L::PublicTable), FieldOf(record, L::SelfSignature)) ==
             SignedBlockOf(record);
}

KeyCheck CheckKeyFile(const std::string &path) {
  const Fd fd(OpenForCheck(path));
  if (fd.get() < 0)
    return KeyCheck::Invalid;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0)
    ThrowErrno(errno, path);
  if (!S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(L::FileSize))
    return KeyCheck::Invalid;
  Bytes record(L::FileSize);
  // The size was checked just before, but the file may shrink between fstat and the read.
  if (platform::ReadFully(fd.get(), record, path) < record.size())
    return KeyCheck::Invalid; // shrank meanwhile
  const std::span<const std::uint8_t> file(record);
  if (!KeyRecordSound(file))
    return KeyCheck::Invalid;

  const auto until = FieldOf(file, L::ValidUntil);
  // The ValidUntil bytes are year − 2000, month and day, as PutDate writes them.
  return IsLaterThan(platform::LocalNow(), 2000 + until[0], until[1], until[2]) ? KeyCheck::Expired
                                                                                : KeyCheck::Valid;
}

Bytes PasswordStream(std::string_view password) {
  Bytes ansi = platform::ToAnsiBytes(password);
  Bytes stream = Digest256(ansi);
  Wipe(ansi);
  return stream;
}

std::optional<Bytes> UnlockPrivateKey(std::span<const std::uint8_t> keyFile,
                                      std::string_view password, UnlockRule rule) {
  if (keyFile.size() < L::FileSize || password.empty())
    return std::nullopt;
  Bytes stream = PasswordStream(password);
  const auto masked = FieldOf(keyFile, L::MaskedPrivateKey);
  Bytes privateKey(masked.begin(), masked.end());
  // XOR with the same stream that BuildKeyRecord used undoes the mask; a wrong password yields
  // other bytes, whose public table then digests to something else.
  for (std::size_t k = 0; k < privateKey.size(); ++k)
    privateKey[k] ^= stream[k];
  Wipe(stream);

  Bytes expected;
  if (rule == UnlockRule::StoredFingerprint) {
    const auto stored = FieldOf(keyFile, L::KeyFingerprint);
    expected.assign(stored.begin(), stored.end());
  } else {
    // OwnPublicTable compares against the digest of the stored table instead of the stored
    // fingerprint.
    expected = DigestBytes(FieldOf(keyFile, L::PublicTable));
  }
  try {
    if (DigestBytes(Engine().Call("QuKey", {&privateKey})) == expected)
      return privateKey;
  } catch (...) {
    // The unmasked key is wiped before an engine error propagates, and again on a mismatch below.
    Wipe(privateKey);
    throw;
  }
  Wipe(privateKey);
  return std::nullopt;
}

Bytes BuildKeyRecord(const HolderFields &holder, std::span<const std::uint8_t> privateKey,
                     std::string_view password) {
  if (privateKey.size() < L::PrivateKeySize)
    throw std::invalid_argument("key record: private key shorter than 256 bytes");
  if (password.empty())
    throw std::invalid_argument("key record: empty password");
  Bytes record(L::FileSize, 0);

  PutFormatHeader(record, FormatHeader::KeyMagic);
  PutDate(record, L::ValidUntil, holder.ValidUntil, 2000);
  PutDate(record, L::BirthDate, holder.BirthDate, 1900);
  record[L::HolderKind.offset] = holder.HolderKind;
  std::copy(holder.PhotoDigest.begin(), holder.PhotoDigest.end(),
            record.begin() + static_cast<std::ptrdiff_t>(L::PhotoDigest.offset));
  PutText(record, L::UserName, holder.UserName);
  const Field others[5] = {L::OtherInfo1, L::OtherInfo2, L::OtherInfo3, L::OtherInfo4,
                           L::OtherInfo5};
  for (std::size_t i = 0; i < 5; ++i)
    PutText(record, others[i], holder.OtherInfo[i]);
  const auto filler = FieldOf(std::span<std::uint8_t>(record), L::Filler);
  std::fill(filler.begin(), filler.end(), L::Blank);

  Bytes key(privateKey.begin(), privateKey.begin() + L::PrivateKeySize);
  try {
    Bytes stream = PasswordStream(password);
    const auto masked = FieldOf(std::span<std::uint8_t>(record), L::MaskedPrivateKey);
    for (std::size_t k = 0; k < L::PrivateKeySize; ++k)
      masked[k] = key[k] ^ stream[k];
    Wipe(stream);

    const Bytes table = Engine().Call("QuKey", {&key});
    if (table.size() != L::PublicTable.size)
      throw std::runtime_error("QuKey: public table of the wrong size");
    const Bytes fingerprint = DigestBytes(table);
    std::copy(fingerprint.begin(), fingerprint.end(),
              record.begin() + static_cast<std::ptrdiff_t>(L::KeyFingerprint.offset));
    // The digest is taken after the holder fields and the fingerprint are written; SignedBlockOf
    // then reads both digests from the record, so this order must stay.
    const Bytes info = DigestBytes(FieldOf(std::span<const std::uint8_t>(record), L::InfoCovered));
    std::copy(info.begin(), info.end(),
              record.begin() + static_cast<std::ptrdiff_t>(L::InfoDigest.offset));
    const Bytes block = SignedBlockOf(record);
    const Bytes signature = PrivateTransform(key, block);
    std::copy(signature.begin(), signature.end(),
              record.begin() + static_cast<std::ptrdiff_t>(L::SelfSignature.offset));
    const auto remarks = FieldOf(std::span<std::uint8_t>(record), L::KeyRemarks);
    std::fill(remarks.begin(), remarks.end(), L::Blank);
    std::copy(table.begin(), table.end(),
              record.begin() + static_cast<std::ptrdiff_t>(L::PublicTable.offset));
  } catch (...) {
    Wipe(key);
    // On any failure the partly built record is wiped along with the key, since it already holds
    // the masked key.
    Wipe(record);
    throw;
  }
  Wipe(key);
  return record;
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(' ');
  // For example, "  ab " gives first = 2 and last = 3, so the substring of length 2 is "ab"; an
  // all-blank text returns empty above.
  return std::string(text.substr(first, last - first + 1));
}

std::string FieldText(std::span<const std::uint8_t> keyFile, Field field) {
  return TrimBlanks(platform::FromAnsiBytes(FieldOf(keyFile, field)));
}

} // namespace quil::keys
