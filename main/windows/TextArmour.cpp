#include "TextArmour.h"

#include "AnsiCodePage.h"
#include "Digests.h"
#include "FileFormats.h"
#include "UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

namespace quil::windows {
namespace {

constexpr std::size_t Characters(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The copy button drops exactly this many characters for a header.
constexpr std::size_t HeaderCharacters = 13;
static_assert(Characters(OutputHeader::CipherText) == HeaderCharacters &&
              Characters(OutputHeader::SignatureText) == HeaderCharacters &&
              Characters(OutputHeader::PlainText) == HeaderCharacters);

constexpr bool WellMade(const ArmourMarker (&markers)[4]) {
  for (const ArmourMarker &marker : markers)
    if (marker.Line.size() != MarkerLineLength || marker.Offset() == std::string_view::npos)
      return false;
  return true;
}
static_assert(WellMade(CipherArmour::Markers) && WellMade(SignatureArmour::Markers));
// The distances at which the payloads are cut.
static_assert(CipherArmour::KeyBegin.Offset() == 15 && CipherArmour::KeyEnd.Offset() == 11 &&
              CipherArmour::TextEnd.Offset() == 9);
static_assert(SignatureArmour::Text.Offset() == 10 && SignatureArmour::Signature.Offset() == 16 &&
              SignatureArmour::End.Offset() == 11);

constexpr std::size_t KeyDigits = 2 * WrappedMessageKeySize;
constexpr std::size_t SignatureDigits = 2 * DigitBlockSize;
static_assert(SignatureDigits == 2 * SignatureArmour::DigitsPerLine);

std::string JoinLines(std::initializer_list<std::string_view> lines) {
  std::size_t size = 0;
  for (std::string_view line : lines)
    size += line.size() + LineBreak.size();
  std::string text;
  text.reserve(size);
  bool first = true;
  for (std::string_view line : lines) {
    if (!first)
      text += LineBreak;
    first = false;
    text += line;
  }
  return text;
}

// Where the search strings of the four markers stand in s (-1 where absent): only when every
// one present comes after the one before and the last three are there.
using MarkerPositions = std::array<std::ptrdiff_t, 4>;

std::optional<MarkerPositions> LocateMarkers(std::u32string_view s,
                                             const ArmourMarker (&markers)[4]) {
  MarkerPositions at{};
  for (std::size_t k = 0; k < at.size(); ++k) {
    const std::u32string search(markers[k].Search.begin(), markers[k].Search.end());
    const std::size_t found = s.find(search);
    at[k] = found == std::u32string_view::npos ? -1 : static_cast<std::ptrdiff_t>(found);
  }
  if (at[0] < at[1] && at[1] < at[2] && at[2] < at[3])
    return at;
  return std::nullopt;
}

// The payload between the written line of marker k and that of marker k + 1, each line found
// where its search string stands; nothing when the two lines overlap.
std::optional<std::u32string_view> CutPayload(std::u32string_view s, const MarkerPositions &at,
                                              const ArmourMarker (&markers)[4], std::size_t k) {
  const auto offset = [&](std::size_t m) {
    return static_cast<std::ptrdiff_t>(markers[m].Offset());
  };
  const std::ptrdiff_t start = at[k] - offset(k) + static_cast<std::ptrdiff_t>(MarkerLineLength);
  const std::ptrdiff_t end = at[k + 1] - offset(k + 1);
  if (end < start)
    return std::nullopt;
  return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The value of one hex digit after upper-casing, or -1.
int DigitValue(char32_t c) {
  if (c > 0x7F)
    return -1;
  const char32_t shifted = c > 0x40 ? c - 7 : c;
  return shifted >= 0x30 && shifted <= 0x3F ? static_cast<int>(shifted - 0x30) : -1;
}

} // namespace

std::string WriteCipherArmour(std::span<const std::uint8_t> wrappedMessageKey,
                              std::span<const std::uint8_t> body) {
  using namespace CipherArmour;
  return JoinLines({OutputHeader::CipherText, "", "", First.Line, KeyBegin.Line,
                    keys::HexForm(wrappedMessageKey), KeyEnd.Line, "", keys::HexForm(body), "",
                    TextEnd.Line});
}

std::string WriteSignatureArmour(std::string_view text, std::span<const std::uint8_t> signature) {
  using namespace SignatureArmour;
  const std::string digits = keys::HexForm(signature);
  const std::string_view half(digits);
  return JoinLines({OutputHeader::SignatureText, "", "", First.Line, Text.Line, "", text, "",
                    Signature.Line, "", half.substr(0, DigitsPerLine), half.substr(DigitsPerLine),
                    "", End.Line});
}

std::string PlainTextOutput(std::string_view text) {
  return JoinLines({OutputHeader::PlainText, "", "", text});
}

std::string WithoutOutputHeaders(std::string_view text) {
  for (std::string_view header :
       {OutputHeader::CipherText, OutputHeader::SignatureText, OutputHeader::PlainText})
    if (text.starts_with(header))
      text.remove_prefix(header.size());
  return std::string(text);
}

std::u32string NormalisedText(std::string_view text) {
  std::u32string s = platform::CodePoints(text);
  // In place: what is kept never runs ahead of what is read.
  std::size_t kept = 0;
  bool crKept = false; // the last character kept is a CR that no pair has taken yet
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    if (c == U' ' || c == U'\u3000')
      continue;
    if (c == U'\n' && crKept) {
      --kept;
      crKept = false;
      continue;
    }
    s[kept++] = platform::UpperCase(c);
    crKept = c == U'\r';
  }
  s.resize(kept);
  return s;
}

std::optional<Bytes> ReadHexForm(std::u32string_view payload) {
  if (payload.empty() || payload.size() % 2 != 0)
    return std::nullopt;
  if (!std::all_of(payload.begin(), payload.end(), [](char32_t c) { return DigitValue(c) >= 0; }))
    return std::nullopt;
  Bytes bytes(payload.size() / 2);
  for (std::size_t j = 0; j < bytes.size(); ++j)
    bytes[j] =
        static_cast<std::uint8_t>(16 * DigitValue(payload[2 * j]) + DigitValue(payload[2 * j + 1]));
  return bytes;
}

Bytes AnsiBytes(std::u32string_view text) {
  return platform::ToAnsiBytes(platform::Utf8Text(text));
}

std::optional<CipherArmourContent> ReadCipherArmour(std::string_view text) {
  const std::u32string s = NormalisedText(text);
  const auto at = LocateMarkers(s, CipherArmour::Markers);
  if (!at)
    return std::nullopt;
  const auto key = CutPayload(s, *at, CipherArmour::Markers, 1);
  if (!key || key->size() != KeyDigits)
    return std::nullopt;
  auto wrapped = ReadHexForm(*key);
  const auto body = CutPayload(s, *at, CipherArmour::Markers, 2);
  if (!wrapped || !body)
    return std::nullopt;
  auto bodyBytes = ReadHexForm(*body);
  if (!bodyBytes)
    return std::nullopt;
  return CipherArmourContent{std::move(*wrapped), std::move(*bodyBytes)};
}

std::optional<SignatureArmourReader> SignatureArmourReader::Read(std::string_view text) {
  const std::u32string s = NormalisedText(text);
  const auto at = LocateMarkers(s, SignatureArmour::Markers);
  if (!at)
    return std::nullopt;
  const auto signedText = CutPayload(s, *at, SignatureArmour::Markers, 1);
  if (!signedText || signedText->empty())
    return std::nullopt;
  const auto signature = CutPayload(s, *at, SignatureArmour::Markers, 2);
  return SignatureArmourReader(
      AnsiBytes(*signedText), signature ? std::optional<std::u32string>(*signature) : std::nullopt);
}

std::optional<Bytes> SignatureArmourReader::Signature() const {
  if (!signaturePayload_ || signaturePayload_->size() != SignatureDigits)
    return std::nullopt;
  return ReadHexForm(*signaturePayload_);
}

} // namespace quil::windows
