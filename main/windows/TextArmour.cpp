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

constexpr bool Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Characters of valid UTF-8 text.
constexpr std::size_t Characters(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return !Continuation(c); }));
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

// A piece of UTF-8 text of about this many bytes at a time: the normalised text is built from
// such pieces, so that no copy of all of it as characters is made.
constexpr std::size_t PartBytes = 1 << 16;

// Where a piece of UTF-8 text may end at or after at: where no character (nor a broken one, which
// counts byte by byte) would be cut, so that the pieces decode as the whole does. That is before
// a byte that is no continuation byte, or after three continuation bytes, which no character
// that began before them can go on beyond.
std::size_t PartEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && Continuation(text[at]) &&
         !(at >= 3 && Continuation(text[at - 1]) && Continuation(text[at - 2]) &&
           Continuation(text[at - 3])))
    ++at;
  return std::min(at, text.size());
}

// The byte offset count characters after (count > 0) or before (count < 0) the character at from,
// in valid UTF-8 text; the caller keeps it inside the text.
std::size_t MoveBy(std::string_view utf8, std::size_t from, std::ptrdiff_t count) {
  for (; count > 0; --count)
    do
      ++from;
    while (from < utf8.size() && Continuation(utf8[from]));
  for (; count < 0; ++count)
    do
      --from;
    while (from > 0 && Continuation(utf8[from]));
  return from;
}

// Where the search string of each of the four markers first stands in s, in characters and in
// bytes (-1 characters where absent): only when every one present comes after the one before and
// the last three are there.
struct MarkerPositions {
  std::array<std::ptrdiff_t, 4> character{};
  std::array<std::size_t, 4> byte{};
};

std::optional<MarkerPositions> LocateMarkers(std::string_view s, const ArmourMarker (&markers)[4]) {
  MarkerPositions at;
  for (std::size_t k = 0; k < 4; ++k) {
    at.byte[k] = s.find(markers[k].Search);
    at.character[k] = at.byte[k] == std::string_view::npos ? -1 : 0;
  }
  // The search strings are ASCII, so each one found starts a character; the characters before
  // the four are counted in one pass while they stand in order.
  std::size_t counted = 0, characters = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (at.character[k] < 0)
      continue;
    if (at.byte[k] < counted) {
      counted = 0;
      characters = 0;
    }
    characters += Characters(s.substr(counted, at.byte[k] - counted));
    counted = at.byte[k];
    at.character[k] = static_cast<std::ptrdiff_t>(characters);
  }
  const auto &c = at.character;
  if (c[0] < c[1] && c[1] < c[2] && c[2] < c[3])
    return at;
  return std::nullopt;
}

// The payload between the written line of marker k and that of marker k + 1, each line found
// where its search string stands, the distances counted in characters; nothing when the two
// lines overlap.
std::optional<std::string_view> CutPayload(std::string_view s, const MarkerPositions &at,
                                           const ArmourMarker (&markers)[4], std::size_t k) {
  const auto offset = [&](std::size_t m) {
    return static_cast<std::ptrdiff_t>(markers[m].Offset());
  };
  const std::ptrdiff_t lineRest = static_cast<std::ptrdiff_t>(MarkerLineLength) - offset(k);
  const std::ptrdiff_t start = at.character[k] + lineRest;
  const std::ptrdiff_t end = at.character[k + 1] - offset(k + 1);
  if (end < start)
    return std::nullopt;
  const std::size_t from = MoveBy(s, at.byte[k], lineRest);
  const std::size_t to = MoveBy(s, at.byte[k + 1], -offset(k + 1));
  return s.substr(from, to - from);
}

// The value of one hex digit after upper-casing, or -1.
int DigitValue(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte > 0x7F)
    return -1;
  const unsigned shifted = byte > 0x40 ? byte - 7u : byte;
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

std::string NormalisedText(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  bool crKept = false; // the last character kept is a CR that no pair has taken yet
  std::u32string characters;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = PartEnd(text, at + std::min(PartBytes, text.size() - at));
    const std::string_view part = text.substr(at, end - at);
    at = end;
    // Pieces of ASCII text, such as the hex lines, need no decoding.
    if (std::all_of(part.begin(), part.end(), [](char c) { return (c & 0x80) == 0; })) {
      for (const char c : part) {
        if (c == ' ')
          continue;
        if (c == '\n' && crKept) {
          s.pop_back();
          crKept = false;
          continue;
        }
        s += c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
        crKept = c == '\r';
      }
      continue;
    }
    characters = platform::CodePoints(part);
    // In place: what is kept never runs ahead of what is read.
    std::size_t kept = 0;
    for (const char32_t c : characters) {
      if (c == U' ' || c == U'\u3000')
        continue;
      if (c == U'\n' && crKept) {
        // The CR is this piece's last kept character, or the text's so far.
        if (kept > 0)
          --kept;
        else
          s.pop_back();
        crKept = false;
        continue;
      }
      characters[kept++] = platform::UpperCase(c);
      crKept = c == U'\r';
    }
    characters.resize(kept);
    s += platform::Utf8Text(characters);
  }
  return s;
}

std::optional<Bytes> ReadHexForm(std::string_view payload) {
  if (payload.empty() || payload.size() % 2 != 0)
    return std::nullopt;
  if (!std::all_of(payload.begin(), payload.end(), [](char c) { return DigitValue(c) >= 0; }))
    return std::nullopt;
  Bytes bytes(payload.size() / 2);
  for (std::size_t j = 0; j < bytes.size(); ++j)
    bytes[j] =
        static_cast<std::uint8_t>(16 * DigitValue(payload[2 * j]) + DigitValue(payload[2 * j + 1]));
  return bytes;
}

// A payload of hex digits has as many characters as bytes, and one with any other character fails
// the hex reader whatever its length; so payload lengths are checked in bytes.
std::optional<CipherArmourContent> ReadCipherArmour(std::string_view text) {
  const std::string s = NormalisedText(text);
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
  const std::string s = NormalisedText(text);
  const auto at = LocateMarkers(s, SignatureArmour::Markers);
  if (!at)
    return std::nullopt;
  const auto signedText = CutPayload(s, *at, SignatureArmour::Markers, 1);
  if (!signedText || signedText->empty())
    return std::nullopt;
  const auto signature = CutPayload(s, *at, SignatureArmour::Markers, 2);
  return SignatureArmourReader(platform::ToAnsiBytes(*signedText),
                               signature ? std::optional<std::string>(*signature) : std::nullopt);
}

std::optional<Bytes> SignatureArmourReader::Signature() const {
  if (!signaturePayload_ || signaturePayload_->size() != SignatureDigits)
    return std::nullopt;
  return ReadHexForm(*signaturePayload_);
}

} // namespace quil::windows
