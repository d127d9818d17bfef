/*
 * Builds the public table of a key stream, evaluates it on a block, and inverts it from the
 * stream, its permutations and a cube-root dictionary. BuildPublicTable mixes the identity with
 * the inner-mixing bytes, turns each output's coefficients into 816 monomial entries, appends the
 * constant row, mixes columns with the outer-mixing bytes and packs three byte planes.
 * ApplyPublicTable unpacks those planes and sums entry times monomial per column.
 * ApplyPrivateTransform undoes the outer mixing, subtracts the constant, takes cube roots through
 * the dictionary FillDictionary wrote, and undoes the inner mixing. Every step uses the Residue.h
 * reductions, so digits match stored tables exactly.
 */
#include "Scheme.h"

#include "Residue.h"

#include <algorithm>
#include <memory>

namespace quil::engine {
namespace {

// Lays out the rows in table order: 16 cubes, then 240 ordered pairs with l != k, then the 560
// triples a < b < c, so r ends at exactly ConstantRow (816).
constexpr std::array<Monomial, ConstantRow> MakeMonomials() {
  std::array<Monomial, ConstantRow> rows{};
  int r = 0;
  for (int a = 0; a < 16; ++a)
    rows[r++] = {std::uint8_t(a), std::uint8_t(a), std::uint8_t(a)};
  for (int k = 0; k < 16; ++k)
    for (int l = 0; l < 16; ++l)
      if (l != k)
        rows[r++] = {std::uint8_t(k), std::uint8_t(l), std::uint8_t(l)};
  for (int a = 0; a < 14; ++a)
    for (int b = a + 1; b < 15; ++b)
      for (int c = b + 1; c < 16; ++c)
        rows[r++] = {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)};
  return rows;
}

constexpr std::array<Monomial, ConstantRow> MonomialTable = MakeMonomials();

// Each column's 817 rows lie together, so a column operation is one contiguous loop.
using ColumnMajor = std::array<std::array<std::uint32_t, Rows>, Columns>;

// The outer mixing runs this 4,096 times per public table: worth a wider vector unit. Not under
// ThreadSanitizer, whose runtime is not up yet when the loader picks the clone.
#ifdef __SANITIZE_THREAD__
#define QUIL_WIDER_VECTORS
#else
#define QUIL_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#endif
// hi and lo always differ (ColumnsOf ensures it), which the __restrict qualifiers rely on; the
// loop covers all 817 rows, the constant row included, and the sum of two reduced digits fits 32
// bits before AddMod.
QUIL_WIDER_VECTORS void AddColumn(std::uint32_t *__restrict hi,
                                  const std::uint32_t *__restrict lo) {
  for (int r = 0; r < Rows; ++r)
    hi[r] = AddMod(hi[r] + lo[r]);
}

// One subtraction reaches 0..16,777,213 for any input below twice the modulus; a 24-bit digit of
// 16,777,215 becomes 1.
std::uint32_t Canonical(std::uint32_t digit) { return digit >= Modulus ? digit - Modulus : digit; }

// r is below Modulus, so r * r and square * r stay below 2^48 and fit 64 bits; reducing with %
// rather than Fold24 gives the canonical cube.
std::uint32_t CubeMod(std::uint32_t r) {
  const std::uint64_t square = std::uint64_t{r} * r % Modulus;
  return static_cast<std::uint32_t>(square * r % Modulus);
}

// The constant row's 16 digits, read from the stream the way a block is.
Digits ConstantRowOf(const KeyStream &stream) {
  // The constant row is bytes 4,096..4,143 of the stream; the rest of that iterate is ignored.
  return ReadDigits(std::span(stream).subspan(ConstantRowOffset, BlockSize));
}

} // namespace

const std::array<Monomial, ConstantRow> &Monomials() { return MonomialTable; }

Digits ReadDigits(std::span<const std::uint8_t> block) {
  // Digit c takes bytes c, 16 + c and 32 + c as its low, middle and high byte; indexes past the
  // span read 0, so a 20-byte span gives digits 0..3 low and middle bytes and digits 4..15 only a
  // low byte.
  auto at = [&](std::size_t i) -> std::uint32_t { return i < block.size() ? block[i] : 0; };
  Digits x{};
  for (int c = 0; c < Columns; ++c)
    x[c] = at(c) | at(16 + c) << 8 | at(32 + c) << 16;
  return x;
}

DigitBlockBytes WriteDigits(const Digits &digits) {
  DigitBlockBytes b{};
  for (int c = 0; c < Columns; ++c) {
    // The casts keep bytes 0, 1 and 2 of each digit and drop anything above bit 23; both callers
    // here pass canonical digits.
    b[c] = static_cast<std::uint8_t>(digits[c]);
    b[16 + c] = static_cast<std::uint8_t>(digits[c] >> 8);
    b[32 + c] = static_cast<std::uint8_t>(digits[c] >> 16);
  }
  return b;
}

std::vector<std::uint8_t> BuildPublicTable(const KeyStream &s) {
  // Inner mixing of the identity: G[k][i], variable k, output i.
  std::uint32_t g[Columns][Columns] = {};
  // Starting from the identity, each inner-mixing byte adds column lo into column hi in every row,
  // so g[k][i] ends as the coefficient of variable k in output i's linear form.
  for (int k = 0; k < Columns; ++k)
    g[k][k] = 1;
  for (int n = 0; n < InnerMixingSize; ++n) {
    const auto [hi, lo] = ColumnsOf(s[n]);
    for (auto &row : g)
      row[hi] = AddMod(row[hi] + row[lo]);
  }

  const Digits constant = ConstantRowOf(s);
  auto t = std::make_unique<ColumnMajor>();
  // Entry (r, i) is the product of output i's coefficients for the row's three variables, reduced
  // with ProductStep in the same order ApplyPublicTable multiplies.
  for (int i = 0; i < Columns; ++i) {
    std::uint32_t *column = (*t)[i].data();
    for (int r = 0; r < ConstantRow; ++r) {
      const Monomial m = MonomialTable[r];
      column[r] = ProductStep(ProductStep(g[m.first][i], g[m.second][i]), g[m.third][i]);
    }
    // The constant row goes in unscaled and still takes part in the outer mixing.
    column[ConstantRow] = constant[i];
  }

  // Column additions run over bytes 4,352..8,447 in stream order; the private transform undoes
  // them in reverse.
  for (int n = OuterMixingOffset; n < StreamSize; ++n) {
    const auto [hi, lo] = ColumnsOf(s[n]);
    AddColumn((*t)[hi].data(), (*t)[lo].data());
  }

  // Rows 16..255 end multiplied by 3 and rows 256..815 by 6.
  for (auto &column : *t) {
    // Scaling after the outer mixing gives congruent results, since column additions act row by
    // row and each row is scaled alike in every column; 3 and 6 are the multinomial factors of
    // x_k*x_l^2 and x_a*x_b*x_c in a cubed sum, and 3x is formed as 2x + x with a reduction after
    // each addition.
    for (int r = 16; r < ConstantRow; ++r)
      column[r] = AddMod(AddMod(2 * column[r]) + column[r]);
    // Doubling the already tripled rows gives the factor 6.
    for (int r = 256; r < ConstantRow; ++r)
      column[r] = AddMod(2 * column[r]);
  }

  std::vector<std::uint8_t> table(TableSize);
  // Byte p of digit (c, r) goes to p * 13,072 + c * 817 + r; for c = 1, r = 0, p = 2 that is
  // 26,961.
  for (int c = 0; c < Columns; ++c)
    for (int r = 0; r < Rows; ++r)
      for (int p = 0; p < 3; ++p)
        table[p * PlaneSize + c * Rows + r] = static_cast<std::uint8_t>((*t)[c][r] >> (8 * p));
  return table;
}

DigitBlockBytes ApplyPublicTable(std::span<const std::uint8_t> table, const Digits &x) {
  // Row-major copy of the table, so each row's 16 terms are computed side by side.
  auto entries = std::make_unique<std::uint32_t[]>(std::size_t{Rows} * Columns);
  // A shorter table is copied into a zero-filled buffer so missing bytes read 0; a longer one is
  // read only up to TableSize.
  const std::size_t available = std::min(table.size(), std::size_t{TableSize});
  std::vector<std::uint8_t> padded;
  const std::uint8_t *bytes = table.data();
  if (available < TableSize) {
    padded.assign(TableSize, 0);
    std::copy_n(table.begin(), available, padded.begin());
    bytes = padded.data();
  }
  // Each entry is gathered from the three planes at c * 817 + r and stored row-major at r * 16 +
  // c.
  for (int c = 0; c < Columns; ++c)
    for (int r = 0; r < Rows; ++r) {
      const int at = c * Rows + r;
      entries[r * Columns + c] =
          bytes[at] | bytes[PlaneSize + at] << 8 | bytes[2 * PlaneSize + at] << 16;
    }

  Digits y{};
  // Each row adds entry * x1 * x2 * x3 to every column, multiplied entry first through ProductStep
  // and reduced by AddMod after each addition, so sums stay bounded without being canonical.
  for (int r = 0; r < ConstantRow; ++r) {
    const Monomial m = MonomialTable[r];
    const std::uint32_t x1 = x[m.first], x2 = x[m.second], x3 = x[m.third];
    const std::uint32_t *row = &entries[r * Columns];
    for (int c = 0; c < Columns; ++c)
      y[c] = AddMod(y[c] + ProductStep(ProductStep(ProductStep(row[c], x1), x2), x3));
  }
  // The constant row is added last; Canonical then subtracts the modulus once where a sum reaches
  // it.
  const std::uint32_t *constant = &entries[ConstantRow * Columns];
  for (int c = 0; c < Columns; ++c) {
    const std::uint32_t sum = AddMod(y[c] + constant[c]);
    y[c] = Canonical(sum);
  }
  return WriteDigits(y);
}

DigitBlockBytes ApplyPrivateTransform(const KeyStream &s, const PermutationSet &perms,
                                      const std::uint8_t *dictionary, const Digits &block) {
  // Digits are taken as residues first, so every working digit stays in 0..16,777,213 and every
  // dictionary read stays inside the table, whatever the block or the key holds.
  std::array<std::int32_t, Columns> y{};
  for (int c = 0; c < Columns; ++c)
    y[c] = static_cast<std::int32_t>(Canonical(block[c]));
  // Walks the stream bytes from 'from' down to 'to', undoing each hi += lo by hi -= lo in reverse
  // order; SubMod needs both operands canonical, which every working digit is.
  auto unmix = [&](int from, int to) {
    for (int n = from; n >= to; --n) {
      const auto [hi, lo] = ColumnsOf(s[n]);
      y[hi] = SubMod(y[hi], y[lo]);
    }
  };

  // The build's steps are undone in reverse: outer mixing from byte 8,447 back to 4,352, then the
  // constant row is subtracted.
  unmix(StreamSize - 1, OuterMixingOffset);
  const Digits constant = ConstantRowOf(s);
  for (int c = 0; c < Columns; ++c)
    y[c] = SubMod(y[c], static_cast<std::int32_t>(Canonical(constant[c])));
  // Byte k of each root comes from entry DictionaryIndex(perms, k, v) at offset k, the layout
  // FillDictionary writes; an index is below 2^24, so 3 * index + 2 stays inside the 50,331,648
  // bytes.
  for (auto &digit : y) {
    const auto v = static_cast<std::uint32_t>(digit);
    const std::uint32_t root = dictionary[3 * std::size_t{DictionaryIndex(perms, 0, v)}] |
                               dictionary[3 * std::size_t{DictionaryIndex(perms, 1, v)} + 1] << 8 |
                               dictionary[3 * std::size_t{DictionaryIndex(perms, 2, v)} + 2] << 16;
    // Canonical keeps the root below the modulus for the inner unmixing's SubMod calls.
    digit = static_cast<std::int32_t>(Canonical(root));
  }
  // Inner mixing is undone last, from byte 4,095 back to 0.
  unmix(InnerMixingSize - 1, 0);

  Digits out{};
  for (int c = 0; c < Columns; ++c)
    out[c] = static_cast<std::uint32_t>(y[c]);
  return WriteDigits(out);
}

void FillDictionary(const PermutationSet &perms, std::uint8_t *dictionary) {
  // Visits every canonical root in ascending order and writes its three bytes at the three
  // permuted entries of its cube, so one root's bytes may sit in three different entries; entries
  // no cube reaches keep their old bytes.
  for (std::uint32_t root = 0; root < Modulus; ++root) {
    const std::uint32_t v = CubeMod(root);
    for (int k = 0; k < 3; ++k)
      dictionary[3 * std::size_t{DictionaryIndex(perms, k, v)} + k] =
          static_cast<std::uint8_t>(root >> (8 * k));
  }
}

} // namespace quil::engine
