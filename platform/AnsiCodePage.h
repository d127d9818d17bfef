// The system ANSI code page: CP936 (GBK), the code page of the systems the suite's files come
// from. Key files, passwords and digests are bytes in this code page, so that they stay
// byte-compatible with files made there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quil::platform {

// UTF-8 text to CP936 bytes. A character CP936 cannot hold becomes "?" (0x3F), as it does on the
// target systems; so does each broken piece of text that is not valid UTF-8.
std::vector<std::uint8_t> ToAnsiBytes(std::string_view text);

// CP936 bytes to UTF-8 text. A byte that does not begin a valid character (a lone lead byte, a
// lead byte followed by a byte that cannot trail it, or 0xFF) becomes "?", and decoding goes on
// with the next byte, so an ASCII byte after a broken lead byte is kept.
std::string FromAnsiBytes(std::span<const std::uint8_t> bytes);

} // namespace quil::platform
