/*
 * Tests the engine's arithmetic against independent plain computations. It covers the reductions
 * modulo 16,777,214 on 24-bit representatives, the byte mixer QTK3, the first-appearance
 * permutation, the monomial row order, and the public and private transforms built from a key's
 * stream. ReferencePublicTransform recomputes the public transform with plain % arithmetic from
 * StreamOf's key stream, so QuKey's table and QTK2 are checked without sharing their code. The
 * private-transform test closes the loop: a dictionary filled from digest-derived permutations
 * must invert QTK2 in both directions. Every QTK is built on a nonexistent path and is never
 * loaded.
 */
#include "Mixer.h"
#include "Qtk.h"
#include "Residue.h"
#include "Scheme.h"
#include "TestSupport.h"

#include "Md5.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace quil::engine {
namespace {

using test::Hex;
using test::ToHex;

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

TEST(Reduction, AddModAndFold24Examples) {
  // Both conditional steps must run: 33,554,430 -> 16,777,216 -> 2.
  EXPECT_EQ(AddMod(16'777'215u + 16'777'215u), 2u);
  // 16,777,215 fits in 24 bits and is kept as it is, though it stands for the residue 1: results
  // are representatives, not canonical values.
  EXPECT_EQ(AddMod(16'777'215u), 16'777'215u);
  EXPECT_EQ(AddMod(16'777'216u), 2u);
  // 2^24 ≡ 2 modulo 16,777,214, so its low 24 bits (0) plus twice the carry (1) give 2.
  EXPECT_EQ(Fold24(std::uint64_t{1} << 24), 2u);
  const std::uint64_t square = std::uint64_t{16'777'215} * 16'777'215;
  ASSERT_EQ(square, 281'474'943'156'225u);
  // One fold takes the low 24 bits, 1, plus twice the high part, 16,777,214: 1 + 33,554,428 =
  // 33,554,429, still above 24 bits.
  EXPECT_EQ(Fold24(square), 33'554'429u);
  // A second fold gives 16,777,213 + 2·1 = 16,777,215, within 24 bits.
  EXPECT_EQ(Fold24(Fold24(square)), 16'777'215u);
  // The product of two representatives of 1 stays the representative 16,777,215.
  EXPECT_EQ(ProductStep(16'777'215, 16'777'215), 16'777'215u);
  // Subtraction wraps around the modulus instead of going below zero: 5 − 7 gives Modulus − 2.
  EXPECT_EQ(SubMod(5, 7), Modulus - 2);
  EXPECT_EQ(SubMod(7, 5), 2);
}

TEST(Reduction, BranchlessStepEqualsTheConditionalRule) {
  std::mt19937 random(1);
  // Edge values around 2^24 − 2, 2^24, 2^25 and the 32-bit maximum, where the rule switches
  // between keeping s and adding 2 to its low 24 bits.
  std::vector<std::uint32_t> values = {0,          1,          16'777'213, 16'777'214,
                                       16'777'215, 16'777'216, 16'777'217, 33'554'431,
                                       33'554'432, 33'554'434, 0xFFFFFFFF};
  // Random values shifted right by 0 to 7 bits cover small and large magnitudes besides the fixed
  // edges.
  for (int i = 0; i < 100'000; ++i)
    values.push_back(random() >> (random() % 8));
  for (std::uint32_t s : values)
    ASSERT_EQ(Wrap24(s), s > 0xFFFFFFu ? (s & 0xFFFFFFu) + 2 : s) << s;
}

TEST(Mixer, ZeroBlockVector) {
  QTK qtk("/nonexistent");
  const Bytes out = qtk.QTK3(Zeros(256));
  ASSERT_EQ(out.size(), 256u);
  // Known-answer bytes: the first and last 16 output bytes and the MD5 of all 256 pin the mixer's
  // output exactly.
  EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + 16)), "72FF5369B2A080D1157CEAF9DF0D5C73");
  EXPECT_EQ(ToHex(Bytes(out.begin() + 240, out.end())), "03AE50305B41C5AC99D65CD407EDEEC6");
  const platform::Md5Digest digest = platform::Md5(out);
  EXPECT_EQ(ToHex(Bytes(digest.begin(), digest.end())), "83127438C0E501AE277E5ABA7CF1CBC7");
}

TEST(Mixer, OnlyTheFirst256BytesCountAndInputIsUnchanged) {
  QTK qtk("/nonexistent");
  const Bytes reference = qtk.QTK3(Zeros(256));
  // Shorter inputs count as zero-padded and longer ones are cut at 256 bytes, so every all-zero
  // input must match the reference.
  for (std::size_t n : {0u, 1u, 255u, 257u, 1000u}) {
    const Bytes input = Zeros(n);
    EXPECT_EQ(qtk.QTK3(input), reference) << n << " zero bytes";
    EXPECT_EQ(input, Zeros(n));
  }
  Bytes a(300), b(300);
  std::mt19937 random(7);
  for (std::size_t i = 0; i < 300; ++i)
    a[i] = b[i] = static_cast<std::uint8_t>(random());
  // Only byte 299, past the first 256, differs, so both outputs must be equal.
  b[299] ^= 0xFF;
  const Bytes aCopy = a;
  EXPECT_EQ(qtk.QTK3(a), qtk.QTK3(b));
  EXPECT_EQ(a, aCopy);
}

// A global, so the capture-less hook below can replace it.
Bytes pumpedArgument;

TEST(Mixer, ReadsItsArgumentAfterThePumpPass) {
  // A handler that runs in the pump pass may replace the very array being mixed.
  pumpedArgument = Bytes(10, 1);
  const platform::PumpHook previous = platform::SetPumpHook([] { pumpedArgument = Bytes(300, 7); });
  QTK qtk("/nonexistent");
  const Bytes out = qtk.QTK3(pumpedArgument);
  // The previous hook is restored, so later tests do not run this one.
  platform::SetPumpHook(previous);
  // The 300 sevens count as their first 256, so equality shows that QTK3 mixed the replaced array
  // and not the 10 ones it was called with.
  EXPECT_EQ(out, qtk.QTK3(Bytes(256, 7)));
}

TEST(Mixer, FirstAppearancePermutation) {
  Block256 x{};
  for (int i = 0; i < 256; ++i)
    x[i] = static_cast<std::uint8_t>(255 - i);
  EXPECT_EQ(FirstAppearancePermutation(x), x) << "a permutation stays as it is";

  Block256 repeats{};
  repeats.fill(7);
  repeats[1] = 3;
  repeats[2] = 7;
  repeats[3] = 200;
  // Values in order of first appearance, 7, 3 and 200, with repeats skipped; then the 253 unseen
  // values from 255 down, skipping 200, 7 and 3, so the last is 0.
  const Block256 p = FirstAppearancePermutation(repeats);
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[1], 3);
  EXPECT_EQ(p[2], 200);
  EXPECT_EQ(p[3], 255) << "then the missing values, descending";
  EXPECT_EQ(p[4], 254);
  EXPECT_EQ(p[255], 0);
  EXPECT_EQ(std::set<int>(p.begin(), p.end()).size(), 256u);
}

TEST(Scheme, MonomialRowOrder) {
  struct Row {
    int row;
    Monomial monomial;
  };
  // Rows 0–15 are the cubes {a,a,a}. Rows 16–255 are the 240 terms {a,b,b} with b ≠ a, ordered by
  // a then b. Rows 256–815 are the 560 triples a < b < c.
  const Row rows[] = {{0, {0, 0, 0}},  {15, {15, 15, 15}},  {16, {0, 1, 1}},  {30, {0, 15, 15}},
                      {31, {1, 0, 0}}, {255, {15, 14, 14}}, {256, {0, 1, 2}}, {815, {13, 14, 15}}};
  for (const Row &r : rows) {
    const Monomial m = Monomials()[r.row];
    EXPECT_EQ(std::vector<int>({m.first, m.second, m.third}),
              std::vector<int>({r.monomial.first, r.monomial.second, r.monomial.third}))
        << "row " << r.row;
  }
}

// Digits as residues, computed plainly modulo 16,777,214.
std::uint64_t Mod(std::uint64_t v) { return v % Modulus; }

// L(A(x)^3 + c) straight from the key stream, with no representatives at all.
Digits ReferencePublicTransform(const KeyStream &s, const Digits &x) {
  std::uint64_t g[16][16] = {};
  for (int k = 0; k < 16; ++k)
    g[k][k] = 1;
  for (int n = 0; n < 4096; ++n) {
    // Each of the first 4096 stream bytes names two columns, and column lo is added into column
    // hi.
    const auto [hi, lo] = ColumnsOf(s[n]);
    for (auto &row : g)
      row[hi] = Mod(row[hi] + row[lo]);
  }
  std::uint64_t w[16];
  for (int i = 0; i < 16; ++i) {
    std::uint64_t z = 0;
    for (int k = 0; k < 16; ++k)
      z = Mod(z + g[k][i] * x[k] % Modulus);
    // The constant of digit i takes its low, middle and high bytes from three 16-byte runs of the
    // stream.
    const std::uint64_t constant = s[4096 + i] | s[4112 + i] << 8 | s[4128 + i] << 16;
    // z·z is reduced before the third factor, because z·z·z could reach 2^72 and overflow 64 bits.
    w[i] = Mod(Mod(z * z) * z + constant);
  }
  // Stream bytes from 4352 to the end apply L the same way, each adding digit lo into digit hi.
  for (int n = 4352; n < StreamSize; ++n) {
    const auto [hi, lo] = ColumnsOf(s[n]);
    w[hi] = Mod(w[hi] + w[lo]);
  }
  Digits out{};
  for (int i = 0; i < 16; ++i)
    out[i] = static_cast<std::uint32_t>(w[i]);
  return out;
}

// The stream is StreamIterates blocks of 256 bytes: Mixed(key) first, then each further block
// mixes the one before it.
KeyStream StreamOf(const Bytes &key) {
  KeyStream s{};
  Block256 iterate = Mixed(key);
  for (int t = 0; t < StreamIterates; ++t) {
    if (t > 0)
      iterate = Mixed(iterate);
    std::copy(iterate.begin(), iterate.end(), s.begin() + 256 * t);
  }
  return s;
}

Bytes RandomBytes(std::mt19937 &random, std::size_t n) {
  Bytes b(n);
  for (auto &v : b)
    v = static_cast<std::uint8_t>(random());
  return b;
}

Digits RandomCanonicalDigits(std::mt19937 &random) {
  Digits x{};
  for (auto &d : x)
    d = random() % Modulus;
  return x;
}

TEST(Scheme, PublicTransformOfAKeysTableIsTheCubeFormula) {
  QTK qtk("/nonexistent");
  std::mt19937 random(11);
  for (int trial = 0; trial < 6; ++trial) {
    // Trial 0 uses a 257-byte key, whose extra byte must leave the table unchanged.
    const Bytes key = RandomBytes(random, trial == 0 ? 257 : 256);
    const Bytes table = qtk.QuKey(key);
    ASSERT_EQ(table.size(), std::size_t{TableSize});
    const KeyStream s = StreamOf(key);
    for (int block = 0; block < 4; ++block) {
      Digits x = RandomCanonicalDigits(random);
      // The first block is all zeros, so the reference reduces to the constants passed through L.
      if (block == 0)
        x.fill(0);
      const DigitBlockBytes in = WriteDigits(x);
      const Bytes out = qtk.QTK2(table, Bytes(in.begin(), in.end()));
      ASSERT_EQ(out.size(), std::size_t{BlockSize});
      EXPECT_EQ(ReadDigits(out), ReferencePublicTransform(s, x)) << "trial " << trial;
    }
  }
}

TEST(Scheme, PublicTableDependsOnTheFirst256KeyBytesOnly) {
  QTK qtk("/nonexistent");
  std::mt19937 random(3);
  Bytes key = RandomBytes(random, 256);
  Bytes longer = key;
  longer.push_back(0x5A);
  EXPECT_EQ(qtk.QuKey(key), qtk.QuKey(longer));
  const Bytes shortKey = {1, 2, 3};
  Bytes padded = shortKey;
  padded.resize(256, 0);
  EXPECT_EQ(qtk.QuKey(shortKey), qtk.QuKey(padded));
  EXPECT_EQ(qtk.QuKey({}), qtk.QuKey(Zeros(256)));
}

TEST(Scheme, ZeroAndNonCanonicalBlocks) {
  QTK qtk("/nonexistent");
  const Bytes table = qtk.QuKey(Zeros(257));
  const Bytes zero = qtk.QTK2(table, Zeros(48));
  // The zero block gives row 816, canonicalised.
  const Digits x0 = ReadDigits(zero);
  for (int c = 0; c < Columns; ++c) {
    const int at = c * Rows + ConstantRow;
    // Each table entry is a 24-bit value split over three planes of PlaneSize bytes, low plane
    // first, at column c·Rows + row.
    std::uint32_t raw = table[at] | table[PlaneSize + at] << 8 | table[2 * PlaneSize + at] << 16;
    // A raw 16,777,214 or 16,777,215 comes out canonicalised as 0 or 1.
    EXPECT_EQ(x0[c], raw >= 16'777'214u ? raw - 16'777'214u : raw);
    EXPECT_NE(x0[c], 0u) << "the self-test relies on no zero digit here";
  }
  Digits m{}, m1{}, ones{};
  m.fill(16'777'214);
  m1.fill(16'777'215);
  ones.fill(1);
  auto apply = [&](const Digits &d) {
    const DigitBlockBytes b = WriteDigits(d);
    return qtk.QTK2(table, Bytes(b.begin(), b.end()));
  };
  // Digits of 16,777,214 are the residue 0 and digits of 16,777,215 the residue 1, so these blocks
  // must map like the zero and the all-ones blocks.
  EXPECT_EQ(apply(m), zero);
  EXPECT_EQ(apply(m1), apply(ones));
}

TEST(Scheme, CubeTableGivesCanonicalCubes) {
  // Only T[a][a] = 1 in the low plane, at the cube rows 0–15, so each output digit must be its own
  // input cubed.
  Bytes table(TableSize, 0);
  for (int a = 0; a < 16; ++a)
    table[a * Rows + a] = 1; // T[a][a] = 1, low plane
  QTK qtk("/nonexistent");
  std::mt19937 random(5);
  Digits x = RandomCanonicalDigits(random);
  x[0] = 16'777'215; // the residue 1
  x[1] = 16'777'213;
  const DigitBlockBytes in = WriteDigits(x);
  const Digits y = ReadDigits(qtk.QTK2(table, Bytes(in.begin(), in.end())));
  for (int c = 0; c < 16; ++c) {
    const std::uint64_t v = x[c] % Modulus;
    // For example, 16,777,215 reduces to 1 and its cube is 1.
    EXPECT_EQ(y[c], v * v % Modulus * v % Modulus) << "digit " << c;
  }
}

TEST(Scheme, ShortArgumentsCountAsZeroFilled) {
  QTK qtk("/nonexistent");
  const Bytes table = qtk.QuKey(Zeros(1));
  // A 30,000-byte table and a 3-byte block must act as if zero-filled to TableSize and 48 bytes;
  // an empty first argument to QTK1 acts as 256 zeros.
  Bytes shortTable(table.begin(), table.begin() + 30'000);
  Bytes filled = shortTable;
  filled.resize(TableSize, 0);
  const Bytes block = {9, 8, 7};
  Bytes block48 = block;
  block48.resize(48, 0);
  EXPECT_EQ(qtk.QTK2(shortTable, block), qtk.QTK2(filled, block48));
  EXPECT_EQ(qtk.QTK1({}, block), qtk.QTK1(Zeros(256), block48));
}

TEST(PrivateTransform, InvertsThePublicTransformWithAMatchingDictionary) {
  std::mt19937 random(17);
  const Bytes digest = RandomBytes(random, 16);
  const PermutationSet perms = DerivePermutations(digest);
  // The dictionary is filled in memory from the permutations rather than read from an RND file.
  std::vector<std::uint8_t> dictionary(DictionarySize);
  FillDictionary(perms, dictionary.data());

  QTK qtk("/nonexistent");
  for (int trial = 0; trial < 4; ++trial) {
    const Bytes key = RandomBytes(random, 256);
    const Bytes table = qtk.QuKey(key);
    const KeyStream s = StreamOf(key);
    for (int block = 0; block < 3; ++block) {
      const Digits x = RandomCanonicalDigits(random);
      const DigitBlockBytes in = WriteDigits(x);
      const Bytes y = qtk.QTK2(table, Bytes(in.begin(), in.end()));
      // Both orders are checked: the private transform after the public one, and the public after
      // the private, each giving back x.
      EXPECT_EQ(ReadDigits(ApplyPrivateTransform(s, perms, dictionary.data(), ReadDigits(y))), x);
      const DigitBlockBytes back = ApplyPrivateTransform(s, perms, dictionary.data(), x);
      EXPECT_EQ(ReadDigits(qtk.QTK2(table, Bytes(back.begin(), back.end()))), x);
    }
  }
  // Non-canonical digits are taken as their residues (0 and 1), never read outside the table.
  const Bytes key = RandomBytes(random, 256);
  Digits high{}, low{};
  high.fill(16'777'215);
  low.fill(1);
  high[3] = 16'777'214;
  low[3] = 0;
  const KeyStream s = StreamOf(key);
  EXPECT_EQ(ApplyPrivateTransform(s, perms, dictionary.data(), high),
            ApplyPrivateTransform(s, perms, dictionary.data(), low));
}

TEST(PrivateTransform, UnloadedEngineGivesZeroBlocks) {
  // Built on a nonexistent path and never loaded, the instance must answer QTK1 with 48 zero
  // bytes.
  QTK qtk("/nonexistent");
  std::mt19937 random(23);
  EXPECT_EQ(qtk.QTK1(RandomBytes(random, 256), RandomBytes(random, 48)), Zeros(48));
}

} // namespace
} // namespace quil::engine
