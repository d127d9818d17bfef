// The reference of the cipher benchmarks: the cipher feedback recurrence on the mixer itself, in
// place over a buffer the caller allocated and touched before timing. No dispatch, no pump, no
// counters and no allocation, so fresh pages cannot hide in the reference.
#pragma once

#include "Mixer.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace quil::bench {

inline void BareChainInPlace(std::span<const std::uint8_t> key, std::span<std::uint8_t> buffer) {
  engine::Block256 feedback{};
  std::copy_n(key.begin(), std::min<std::size_t>(key.size(), 256), feedback.begin());
  for (std::size_t offset = 0; offset < buffer.size(); offset += 256) {
    const engine::Block256 s = engine::Mixed(feedback);
    const std::size_t width = std::min<std::size_t>(256, buffer.size() - offset);
    for (std::size_t j = 0; j < width; ++j) {
      buffer[offset + j] ^= s[j];
      feedback[j] = buffer[offset + j] ^ key[j];
    }
  }
}

} // namespace quil::bench
