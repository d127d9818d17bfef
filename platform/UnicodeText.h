// Text as Unicode characters: UTF-8 to code points and back, and the platform's upper case.
#pragma once

#include <string>
#include <string_view>

namespace quil::platform {

// The characters of UTF-8 text. A piece that is not valid UTF-8 becomes U+FFFD, one for each
// broken byte.
std::u32string CodePoints(std::string_view utf8);

// Characters back to UTF-8; a value that is no character becomes U+FFFD.
std::string Utf8Text(std::u32string_view text);

// The character's upper case under the Unicode case tables (one character for one: "ａ" gives
// "Ａ", "é" gives "É"); characters without an upper case stay as they are.
char32_t UpperCase(char32_t c);

} // namespace quil::platform
