// MD5 (RFC 1321), the suite's digest of files, keys and texts.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quil::platform {

using Md5Digest = std::array<std::uint8_t, 16>;

Md5Digest Md5(std::span<const std::uint8_t> data);

} // namespace quil::platform
