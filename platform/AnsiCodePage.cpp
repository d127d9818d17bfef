/*
 * Converts between UTF-8 text and CP936 bytes through one Converter per thread for each direction,
 * putting "?" where input cannot be converted; Utf8CharLength tells the encoder how many bytes
 * that "?" covers.
 */
#include "AnsiCodePage.h"

#include "Iconv.h"

namespace quil::platform {

// Length of the UTF-8 sequence at the start of s, which must not be empty. For example, lead byte
// 0xE4 gives (0xE4 >> 4) == 14, so 3 when two 10xxxxxx bytes follow. A stray trail byte, a cut-off
// sequence or a bad trail byte gives 1.
std::size_t Utf8CharLength(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  const std::size_t n = b < 0x80         ? 1
                        : (b >> 5) == 6  ? 2
                        : (b >> 4) == 14 ? 3
                        : (b >> 3) == 30 ? 4
                                         : 0;
  if (n == 0 || n > s.size())
    return 1;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
      return 1;
  return n;
}

std::vector<std::uint8_t> ToAnsiBytes(std::string_view text) {
  thread_local Converter toAnsi("CP936", "UTF-8");
  // A valid character CP936 lacks is skipped whole; a broken UTF-8 byte alone.
  const std::string out = toAnsi.Run(text, "?", Utf8CharLength);
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::string FromAnsiBytes(std::span<const std::uint8_t> bytes) {
  thread_local Converter fromAnsi("UTF-8", "CP936");
  return fromAnsi.Run(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                      "?", [](std::string_view) -> std::size_t { return 1; });
}

} // namespace quil::platform
