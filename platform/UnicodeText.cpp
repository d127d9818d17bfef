/*
 * Converts between UTF-8 and code points through converters kept per thread, one for each
 * direction, and upper-cases characters. Decoding asks the converter for UTF-32LE bytes and copies
 * them into a u32string, which the static asserts tie to the machine's char32_t. Case mapping uses
 * a process-wide C.UTF-8 locale that is built on first use.
 */
#include "UnicodeText.h"

#include "Iconv.h"

#include <bit>
#include <cstring>
#include <locale.h>
#include <wctype.h>

namespace quil::platform {
namespace {

static_assert(std::endian::native == std::endian::little, "UTF-32LE is the machine's char32_t");
static_assert(sizeof(wchar_t) == sizeof(char32_t), "towupper_l takes a whole character");

constexpr char32_t Replacement = 0xFFFD;

// The replacement character as UTF-32LE bytes, read straight from a static char32_t; this holds
// only on a little-endian machine.
std::string_view ReplacementBytes() {
  static const char32_t one = Replacement;
  return {reinterpret_cast<const char *>(&one), sizeof one};
}

// The case tables of every character, whatever the process's own locale is.
locale_t UnicodeLocale() {
  static const locale_t locale = [] {
    // Made once and never freed. It throws on first use when the system lacks C.UTF-8, so
    // UpperCase then fails only for non-ASCII input.
    const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (made == locale_t{})
      throw std::runtime_error("the locale C.UTF-8 is not available");
    return made;
  }();
  return locale;
}

} // namespace

std::u32string CodePoints(std::string_view utf8) {
  thread_local Converter decode("UTF-32LE", "UTF-8");
  const std::string bytes =
      decode.Run(utf8, ReplacementBytes(), [](std::string_view) -> std::size_t { return 1; });
  std::u32string text(bytes.size() / sizeof(char32_t), U'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char32_t));
  return text;
}

std::string Utf8Text(std::u32string_view text) {
  thread_local Converter encode("UTF-8", "UTF-32LE");
  return encode.Run(
      std::string_view(reinterpret_cast<const char *>(text.data()), text.size() * sizeof(char32_t)),
      "\xEF\xBF\xBD", [](std::string_view) -> std::size_t { return 4; });
}

char32_t UpperCase(char32_t c) {
  // ASCII skips the locale: 'q' (0x71) minus 0x20 gives 'Q' (0x51).
  if (c < 0x80)
    return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), UnicodeLocale()));
}

} // namespace quil::platform
