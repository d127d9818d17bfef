// The public-key scheme on vectors of 16 residues: public table, public and private transforms,
// and the cube-root dictionary that the private transform reads.
#pragma once

#include "Mixer.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quil::engine {

inline constexpr int Columns = 16;
inline constexpr int Rows = 817; // 816 monomials and the constant row
inline constexpr int ConstantRow = 816;
inline constexpr int PlaneSize = Columns * Rows; // 13,072
inline constexpr int TableSize = 3 * PlaneSize;  // 39,216
inline constexpr int BlockSize = 48;
inline constexpr int StreamIterates = 33;
inline constexpr int IterateSize = 256;
inline constexpr int StreamSize = StreamIterates * IterateSize; // 8,448
// A key stream's parts: 16 iterates of inner mixing; one iterate whose first 48 bytes are the
// constant row, one digit block (the rest of it is not read); 16 iterates of outer mixing.
inline constexpr int InnerMixingSize = 16 * IterateSize;                  // 4,096
inline constexpr int ConstantRowOffset = InnerMixingSize;                 // 4,096
inline constexpr int OuterMixingOffset = ConstantRowOffset + IterateSize; // 4,352
inline constexpr std::size_t DictionarySize = std::size_t{3} << 24;       // 50,331,648

using KeyStream = std::array<std::uint8_t, StreamSize>;
using Digits = std::array<std::uint32_t, Columns>;
using DigitBlockBytes = std::array<std::uint8_t, BlockSize>;

// The variables of a monomial row in the order they are multiplied in.
struct Monomial {
  std::uint8_t first, second, third;
};
// Rows 0..15 x_a^3, rows 16..255 x_k*x_l^2 (k outer, l inner, l != k), rows 256..815 x_a*x_b*x_c
// with a < b < c in lexicographic order.
const std::array<Monomial, ConstantRow> &Monomials();

// Digit c of a 48-byte block (planes of low, middle, high bytes); bytes beyond the span are 0.
Digits ReadDigits(std::span<const std::uint8_t> block);
DigitBlockBytes WriteDigits(const Digits &digits);

// The table of a key stream (iterates 1..33 end to end), packed as three byte planes.
std::vector<std::uint8_t> BuildPublicTable(const KeyStream &stream);

// Evaluates a packed table on a block; table bytes beyond the span count as 0.
DigitBlockBytes ApplyPublicTable(std::span<const std::uint8_t> table, const Digits &x);

// Inverts ApplyPublicTable for the table of the same stream, given the dictionary made for perms.
DigitBlockBytes ApplyPrivateTransform(const KeyStream &stream, const PermutationSet &perms,
                                      const std::uint8_t *dictionary, const Digits &block);

// The dictionary index of a digit through permutations 3k, 3k+1, 3k+2 (k = 0, 1, 2).
inline std::uint32_t DictionaryIndex(const PermutationSet &perms, int k, std::uint32_t v) {
  return std::uint32_t{perms[3 * k][v & 255]} << 16 |
         std::uint32_t{perms[3 * k + 1][(v >> 8) & 255]} << 8 | perms[3 * k + 2][(v >> 16) & 255];
}

// Fills dictionary (DictionarySize bytes) so that byte k of entry DictionaryIndex(perms, k, v)
// is byte k of the cube root of v modulo 16,777,214, for every canonical digit v.
void FillDictionary(const PermutationSet &perms, std::uint8_t *dictionary);

} // namespace quil::engine
