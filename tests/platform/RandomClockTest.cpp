/*
 * Checks the random generator and the clocks through their replaceable sources. Each test installs
 * a fake RandomSource, Clock or CursorSource, reads what the public functions return, and puts the
 * previous source back. ScopedSource ties a random source to a scope, so a failed assertion cannot
 * leave a fake in place for later tests.
 */
#include "Clock.h"
#include "Random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace quil::platform {
namespace {

// Serves 0, 1, 2, ... and counts what it served.
class CountingSource final : public RandomSource {
public:
  // Counting the bytes served lets a test see how many draws a call made; next wraps to 0 after
  // 255.
  void Fill(std::span<std::uint8_t> out) override {
    for (std::uint8_t &b : out)
      b = next++;
    served += out.size();
  }
  std::uint8_t next = 0;
  std::size_t served = 0;
};

class ScopedSource {
public:
  explicit ScopedSource(RandomSource *source) : previous_(SetRandomSource(source)) {}
  ~ScopedSource() { SetRandomSource(previous_); }

private:
  RandomSource *previous_;
};

TEST(Generator, PositiveGivesTheNextValueAndZeroTheLastAgain) {
  CountingSource source;
  ScopedSource installed(&source);
  const double first = NextGeneratorValue(0); // none yet: a first value is drawn
  // Eight bytes make up one value.
  EXPECT_EQ(source.served, 8u);
  EXPECT_EQ(NextGeneratorValue(0), first);
  EXPECT_EQ(source.served, 8u) << "repeating draws nothing";
  const double second = NextGeneratorValue(999);
  EXPECT_NE(second, first);
  EXPECT_EQ(NextGeneratorValue(0), second);
  EXPECT_NE(NextGeneratorValue(1), second);
  // 24 is three draws of 8 bytes each: the first, the one for 999 and the one for 1. The calls
  // with 0 drew nothing.
  EXPECT_EQ(source.served, 24u);
  // Bytes 00 01 .. 07, big-endian, top 53 bits.
  EXPECT_DOUBLE_EQ(first, static_cast<double>(0x0001020304050607ull >> 11) * 0x1p-53);
}

TEST(Generator, ValuesStayBelowOne) {
  class AllOnes final : public RandomSource {
    void Fill(std::span<std::uint8_t> out) override {
      for (std::uint8_t &b : out)
        b = 0xFF;
    }
  } ones;
  ScopedSource installed(&ones);
  // All-ones bytes keep the top 53 bits as 2^53-1, and scaling by 2^-53 gives 1 - 2^-53, the
  // largest value below one.
  const double top = NextGeneratorValue(1);
  EXPECT_LT(top, 1.0);
  EXPECT_GT(top, 0.999999);
}

TEST(Generator, TheOperatingSystemSourceIsUsedByDefault) {
  // Passing null returns what was installed, which must be nothing once every earlier test has
  // restored its source.
  ASSERT_EQ(SetRandomSource(nullptr), nullptr);
  std::vector<std::uint8_t> a(32), b(32);
  FillRandom(a);
  FillRandom(b);
  EXPECT_NE(a, b);
  std::set<double> values;
  for (int i = 0; i < 100; ++i) {
    const double v = NextGeneratorValue(5);
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
    values.insert(v);
  }
  // A hundred distinct values show that each positive argument draws a fresh value rather than
  // repeating the last one.
  EXPECT_EQ(values.size(), 100u);
}

TEST(Clock, InstalledClockAndCursorReplaceTheSystemOnes) {
  class Fixed final : public Clock {
    LocalTime Now() const override { return {2030, 1, 15, 23, 59, 58, 7}; }
  } fixed;
  Clock *previous = SetClock(&fixed);
  EXPECT_EQ(previous, nullptr);
  EXPECT_EQ(LocalNow().year, 2030);
  EXPECT_EQ(LocalNow().millisecond, 7);
  SetClock(previous);
  const LocalTime now = LocalNow();
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);

  EXPECT_EQ(CursorNow().x, 0) << "no cursor without windows";
  class At final : public CursorSource {
    CursorPosition Position() const override { return {-3, 70000}; }
  } at;
  // The source's values reach callers unchanged, even a negative x and a y beyond 16 bits.
  SetCursorSource(&at);
  EXPECT_EQ(CursorNow().x, -3);
  EXPECT_EQ(CursorNow().y, 70000);
  SetCursorSource(nullptr);
}

// What the machine clock's setter hands to clock_settime; tests never call the setter itself.
TEST(Clock, UtcSecondsCountFrom1970) {
  // Each row pairs a UTC time with its count of seconds since 1970; the 1900 row checks that
  // earlier times come out negative.
  struct Case {
    LocalTime utc;
    std::int64_t seconds;
  } cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0}, 0},
      {{2014, 1, 29, 16, 0, 0, 999}, 1391011200}, // the millisecond is not counted
      {{2036, 2, 7, 6, 28, 15, 0}, 2085978495},
      {{2038, 1, 19, 3, 14, 8, 0}, 2147483648}, // past 32 bits
      {{1900, 1, 1, 0, 0, 0, 0}, -2208988800},
  };
  for (const Case &c : cases)
    EXPECT_EQ(UtcSeconds(c.utc), c.seconds) << c.utc.year;
}

} // namespace
} // namespace quil::platform
