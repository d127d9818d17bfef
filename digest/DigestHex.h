// The digest tool's shared routines: MD5 of a byte array and the hex form, the same routines the
// main program uses.
#pragma once

#include "Digests.h"

#include <cstdint>
#include <span>
#include <string>

namespace quil::digest {

// MD5 of data (16 bytes); data must not be empty.
using keys::DigestBytes;

// Every byte as two upper-case hexadecimal digits, high digit first, no separators.
inline std::string BytesToHex(std::span<const std::uint8_t> bytes) { return keys::HexForm(bytes); }

// The digest of empty input, shown without computing.
inline constexpr const char *EmptyDigest = "D41D8CD98F00B204E9800998ECF8427E";

} // namespace quil::digest
