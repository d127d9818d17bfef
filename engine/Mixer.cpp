/*
 * Fills a 256-byte block from data, stirs it with three passes of a running-index recurrence, and
 * turns the stirred block into a permutation of 0..255. DerivePermutations chains these steps nine
 * times, starting from a digest.
 */
#include "Mixer.h"

#include <algorithm>

namespace quil::engine {

Block256 FirstBlock(std::span<const std::uint8_t> data) {
  Block256 b{};
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), b.size()), b.begin());
  return b;
}

void Mix(Block256 &b) {
  std::uint8_t a = 0;
  for (int pass = 0; pass < 3; ++pass) {
    for (int j = 0; j < 256; ++j) {
      // b[a] and b[j] are both read before b[j] is written (they are one byte when a == j).
      const auto v = static_cast<std::uint8_t>(b[a] + b[j] + j);
      b[j] = v;
      a = v;
    }
  }
}

Block256 FirstAppearancePermutation(const Block256 &x) {
  Block256 result{};
  std::array<bool, 256> seen{};
  int n = 0;
  for (std::uint8_t v : x)
    if (!seen[v]) {
      seen[v] = true;
      result[n++] = v;
    }
  // Each value is placed exactly once, so n ends at 256. Example: x starting 5,5,2 gives 5,2,…,
  // followed by the missing values from 255 down.
  for (int v = 255; v >= 0; --v)
    if (!seen[v])
      result[n++] = static_cast<std::uint8_t>(v);
  return result;
}

PermutationSet DerivePermutations(std::span<const std::uint8_t> digest) {
  PermutationSet perms{};
  Block256 seed = FirstBlock(digest);
  for (Block256 &p : perms) {
    Mix(seed);
    // Each permutation becomes the seed of the next.
    seed = FirstAppearancePermutation(seed);
    p = seed;
  }
  return perms;
}

} // namespace quil::engine
