// Residues modulo 16,777,214 held in 24-bit digits, and the exact reduction rules of the scheme.
// Stored tables depend on these representatives, so each rule is applied literally.
#pragma once

#include <algorithm>
#include <cstdint>

namespace quil::engine {

inline constexpr std::int32_t Modulus = 16'777'214; // 2^24 - 2
inline constexpr std::uint32_t Low24 = 0xFF'FFFF;

// One conditional step: a value above 24 bits keeps its low 24 bits and gains 2 (2^24 = M + 2).
// Written without a branch so that column loops vectorise.
constexpr std::uint32_t Wrap24(std::uint32_t s) { return (s & Low24) + 2 * std::min(s >> 24, 1u); }

// Reduction after every addition: the conditional step, twice.
constexpr std::uint32_t AddMod(std::uint32_t sum) { return Wrap24(Wrap24(sum)); }

// Reduction after every multiplication.
constexpr std::uint64_t Fold24(std::uint64_t l) { return 2 * ((l >> 24) & Low24) + (l & Low24); }

// A multiplication followed by two Fold24 steps; the result is at most 16,777,217.
constexpr std::uint32_t ProductStep(std::uint32_t first, std::uint32_t second) {
  return static_cast<std::uint32_t>(Fold24(Fold24(std::uint64_t{first} * second)));
}

constexpr std::int32_t SubMod(std::int32_t a, std::int32_t b) {
  const std::int32_t d = a - b;
  return d < 0 ? d + Modulus : d;
}

// The two columns a stream byte names: hi gains lo. They always differ.
struct ColumnPair {
  int hi;
  int lo;
};
constexpr ColumnPair ColumnsOf(std::uint8_t x) {
  const int hi = x >> 4;
  const int lo = x & 15;
  return {hi, lo == hi ? lo ^ 15 : lo};
}

} // namespace quil::engine
