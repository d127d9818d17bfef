// The key file: one key in exactly 65,536 bytes at fixed offsets. Every reader and writer of key
// files takes its offsets and widths from here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quil::keys {

// A region of a file: its first byte and its width in bytes.
struct Field {
  std::size_t offset;
  std::size_t size;
  constexpr std::size_t end() const { return offset + size; }
};

// The view of field in bytes; bytes must reach the field's end.
inline std::span<std::uint8_t> FieldOf(std::span<std::uint8_t> bytes, Field field) {
  return bytes.subspan(field.offset, field.size);
}
inline std::span<const std::uint8_t> FieldOf(std::span<const std::uint8_t> bytes, Field field) {
  return bytes.subspan(field.offset, field.size);
}

// The two views hold the same bytes, as many of them.
inline bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

inline bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The first 12 bytes of key files, encrypted files and signature files: a 10-byte ASCII magic and
// two bytes of value 1.
namespace FormatHeader {
inline constexpr Field Magic{0, 10};
inline constexpr Field Version{10, 2};
inline constexpr std::uint8_t VersionByte = 1;
inline constexpr std::size_t Size = 12;
inline constexpr std::string_view KeyMagic = "QTK 01 key";
inline constexpr std::string_view EncryptedMagic = "QTK 01 cry";
inline constexpr std::string_view SignatureMagic = "QTK 01 sig";
} // namespace FormatHeader

// Whether head begins with magic and the two version bytes.
inline bool HasFormatHeader(std::span<const std::uint8_t> head, std::string_view magic) {
  if (head.size() < FormatHeader::Size || magic.size() != FormatHeader::Magic.size)
    return false;
  const auto version = FieldOf(head, FormatHeader::Version);
  return std::equal(magic.begin(), magic.end(), head.begin() + FormatHeader::Magic.offset) &&
         std::all_of(version.begin(), version.end(),
                     [](std::uint8_t b) { return b == FormatHeader::VersionByte; });
}

// Writes magic and the two version bytes at the start of head.
inline void PutFormatHeader(std::span<std::uint8_t> head, std::string_view magic) {
  std::copy(magic.begin(), magic.end(), head.begin() + FormatHeader::Magic.offset);
  const auto version = FieldOf(head, FormatHeader::Version);
  std::fill(version.begin(), version.end(), FormatHeader::VersionByte);
}

namespace KeyFileLayout {

inline constexpr std::size_t FileSize = 65536;

inline constexpr Field Magic = FormatHeader::Magic;
inline constexpr Field Version = FormatHeader::Version;
// Year - 2000, month, day.
inline constexpr Field ValidUntil{12, 3};
// Year - 1900, month (0 = not given), day (0 = not given).
inline constexpr Field BirthDate{15, 3};
// 1 "男", 2 "女", 3 "团体" (readers show "团体" for any other value too).
inline constexpr Field HolderKind{18, 1};
inline constexpr Field PhotoDigest{19, 16};
inline constexpr Field UserName{35, 100};
inline constexpr Field OtherInfo1{135, 100};
inline constexpr Field OtherInfo2{235, 100};
inline constexpr Field OtherInfo3{335, 100};
inline constexpr Field OtherInfo4{435, 100};
inline constexpr Field OtherInfo5{535, 465};
inline constexpr Field Filler{1000, 9000};
inline constexpr Field MaskedPrivateKey{10000, 256};
inline constexpr Field KeyFingerprint{10256, 16};
inline constexpr Field InfoDigest{10272, 16};
inline constexpr Field SelfSignature{10288, 48};
inline constexpr Field KeyRemarks{10336, 664};
inline constexpr Field IdentityBlock{11000, 1000};
inline constexpr Field Reserved{12000, 14320};
inline constexpr Field PublicTable{26320, 39216};

// The private key, as MaskedPrivateKey holds it masked.
inline constexpr std::size_t PrivateKeySize = MaskedPrivateKey.size;

// Spans made of the fields above.
inline constexpr Field HolderRecord{ValidUntil.offset, Filler.offset - ValidUntil.offset};
// What the InfoDigest covers: BirthDate up to the end of the filler.
inline constexpr Field InfoCovered{BirthDate.offset, Filler.end() - BirthDate.offset};
// What the SelfSignature signs besides the two digests: the header and ValidUntil.
inline constexpr Field SignedHeader{0, ValidUntil.end()};
// The fingerprint and the info digest, side by side, as the signed block begins.
inline constexpr Field SignedDigests{KeyFingerprint.offset,
                                     InfoDigest.end() - KeyFingerprint.offset};

inline constexpr std::uint8_t Blank = 0x20;

// The 48-byte block the SelfSignature signs: SignedDigests, SignedHeader, then one byte 1.
namespace SignedBlock {
inline constexpr Field Digests{0, SignedDigests.size};
inline constexpr Field Header{Digests.end(), SignedHeader.size};
inline constexpr std::size_t LastByte = Header.end();
inline constexpr std::size_t Size = LastByte + 1;
} // namespace SignedBlock

namespace detail {
inline constexpr Field InOrder[] = {
    Magic,         Version,          ValidUntil,     BirthDate,  HolderKind,    PhotoDigest,
    UserName,      OtherInfo1,       OtherInfo2,     OtherInfo3, OtherInfo4,    OtherInfo5,
    Filler,        MaskedPrivateKey, KeyFingerprint, InfoDigest, SelfSignature, KeyRemarks,
    IdentityBlock, Reserved,         PublicTable};
constexpr bool Contiguous() {
  std::size_t next = 0;
  for (const Field &f : InOrder) {
    if (f.offset != next)
      return false;
    next = f.end();
  }
  return next == FileSize;
}
} // namespace detail

static_assert(detail::Contiguous(), "the key file's fields tile its 65,536 bytes");
static_assert(HolderRecord.offset == 12 && HolderRecord.size == 988);
static_assert(InfoCovered.offset == 15 && InfoCovered.size == 9985);
static_assert(SignedBlock::Size == 48 && SelfSignature.size == 48);
static_assert(PublicTable.size == 39216);

} // namespace KeyFileLayout
} // namespace quil::keys
