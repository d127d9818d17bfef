// Key files: the validity check, unlocking the private key, and building a new key record.
// Offsets and widths come from KeyFileLayout.h.
#pragma once

#include "KeyFileLayout.h"
#include "SharedState.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quil::keys {

enum class KeyCheck : int { Invalid = 0, Expired = 1, Valid = 2 };

// QTK2 of EngineObject: a 48-byte block under a public table.
Bytes PublicTransform(std::span<const std::uint8_t> table, std::span<const std::uint8_t> block);

// QTK1 of EngineObject: a 48-byte block under a private key (its first 256 bytes count).
Bytes PrivateTransform(std::span<const std::uint8_t> privateKey,
                       std::span<const std::uint8_t> block);

// The key's own tests on a whole record: KeyFingerprint, InfoDigest and SelfSignature. False for
// fewer than 65,536 bytes; an engine error goes to the caller.
bool KeyRecordSound(std::span<const std::uint8_t> record);

// Checks the key file at path: its length, KeyFingerprint, InfoDigest and SelfSignature (one
// QTK2 on EngineObject), then ValidUntil against today's local date; the ValidUntil day itself is
// still valid. A missing file, a folder or any other non-file, and a file shorter than 65,536
// bytes give Invalid; bytes beyond 65,535 are not read. The check opens the file for writing
// too, so a missing file is created empty when its folder exists. A file that exists but cannot be
// opened or read throws std::system_error; an engine error goes to the caller.
KeyCheck CheckKeyFile(const std::string &path);

// Digest256 of the password's ANSI bytes. Throws std::out_of_range for an empty password.
Bytes PasswordStream(std::string_view password);

// What the recomputed public table's MD5 must equal: the stored KeyFingerprint, or (for the
// password change) the MD5 of the file's own PublicTable.
enum class UnlockRule { StoredFingerprint, OwnPublicTable };

// The PrivateKey (256 bytes) masked in keyFile under password, or nothing when the password is
// wrong, the masked key is damaged, keyFile is shorter than a key file or the password is empty
// (callers that accept an empty password replace it by one blank first). The caller wipes the
// key after use. An engine error goes to the caller.
std::optional<Bytes> UnlockPrivateKey(std::span<const std::uint8_t> keyFile,
                                      std::string_view password,
                                      UnlockRule rule = UnlockRule::StoredFingerprint);

struct KeyDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

enum HolderKindValue : std::uint8_t { HolderMale = 1, HolderFemale = 2, HolderGroup = 3 };

// The holder's entries as key generation has checked them: texts exactly as they go into the
// record (already trimmed where trimming applies).
struct HolderFields {
  KeyDate ValidUntil;
  KeyDate BirthDate; // month and day may be 0 (not given)
  std::uint8_t HolderKind = HolderMale;
  std::array<std::uint8_t, 16> PhotoDigest{};
  std::string UserName;
  std::array<std::string, 5> OtherInfo; // OtherInfo1..OtherInfo5
};

// Builds a complete 65,536-byte key record: holder fields as ANSI bytes padded with blanks,
// MaskedPrivateKey, PublicTable = QuKey(privateKey), KeyFingerprint, InfoDigest, SelfSignature =
// QTK1(privateKey, signed block), blank remarks, zero identity block. Only the first 256 bytes
// of privateKey count. Throws std::invalid_argument for a private key shorter than 256 bytes, an
// empty password or a date that does not fit its byte, std::length_error for a text wider than
// its field; an engine error goes to the caller.
Bytes BuildKeyRecord(const HolderFields &holder, std::span<const std::uint8_t> privateKey,
                     std::string_view password);

// Removes blanks (U+0020) at both ends, nothing else.
std::string TrimBlanks(std::string_view text);

// A text field of a key file as text through the ANSI code page, blanks at both ends removed.
std::string FieldText(std::span<const std::uint8_t> keyFile, Field field);

} // namespace quil::keys
