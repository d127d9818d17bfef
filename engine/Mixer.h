// The byte mixer and the permutations derived from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quil::engine {

using Block256 = std::array<std::uint8_t, 256>;
using PermutationSet = std::array<Block256, 9>;

// The first 256 bytes of data, zero-filled to 256.
Block256 FirstBlock(std::span<const std::uint8_t> data);

// Three passes of the running-index recurrence over b, in place.
void Mix(Block256 &b);

inline Block256 Mixed(std::span<const std::uint8_t> data) {
  Block256 b = FirstBlock(data);
  Mix(b);
  return b;
}

// The distinct values of x in order of first appearance, then the missing values descending.
Block256 FirstAppearancePermutation(const Block256 &x);

// The nine permutations fixed by a library digest: seed = digest zero-filled to 256 bytes,
// P0 = perm(Mix(seed)), P(i) = perm(Mix(P(i-1))).
PermutationSet DerivePermutations(std::span<const std::uint8_t> digest);

} // namespace quil::engine
