/*
 * Checks the calendar helpers against the standard library's chrono calendar and against chosen
 * dates. One day table covering a 400-year Gregorian cycle is shared by every test and passed to
 * FindDayIndex and DayCount, so a date in any year resolves to an entry of that one cycle. Further
 * cases fix how typed year text is cleaned, how a digit string becomes a number, and how a day the
 * month lacks is stepped back toward one it has.
 */
#include "Calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quil::timecal {
namespace {

using namespace std::chrono;

// Built on first use through a function-local static, so all tests share one table instead of
// building 146097 entries each time.
const DayTable &Table() {
  static const DayTable table = BuildDayTable();
  return table;
}

// A date with no entry records a test failure and returns -1, so the table is never indexed with
// an empty result.
std::int32_t WeekdayOf(std::int64_t year, int month, int day) {
  const auto k = FindDayIndex(Table(), year, month, day);
  EXPECT_TRUE(k.has_value()) << year << "-" << month << "-" << day;
  return k ? Table()[static_cast<std::size_t>(*k)].weekday : -1;
}

// Every entry against the calendar of the standard library, walked from 1 January 2000.
TEST(DayTableTest, HoldsTheDaysOfOneCycleInOrderWithTheirWeekdays) {
  // 146097 is the number of days in 400 Gregorian years: 400 * 365 plus 97 leap days.
  ASSERT_EQ(Table().size(), 146097u);
  sys_days day = 2000y / January / 1;
  for (std::size_t k = 0; k < Table().size(); ++k, day += days{1}) {
    const year_month_day date{day};
    const DayEntry &entry = Table()[k];
    // yearInCycle counts from 2000, so the table runs from 1 January 2000 through 31 December
    // 2399.
    ASSERT_EQ(entry.yearInCycle, static_cast<int>(date.year()) - 2000) << k;
    ASSERT_EQ(entry.month, static_cast<int>(static_cast<unsigned>(date.month()))) << k;
    ASSERT_EQ(entry.day, static_cast<int>(static_cast<unsigned>(date.day()))) << k;
    // c_encoding numbers Sunday 0 through Saturday 6, and the table must use the same numbering.
    ASSERT_EQ(entry.weekday, static_cast<int>(weekday{day}.c_encoding())) << k;
  }
  // The walk has passed exactly one cycle, so it ends on the first day of the next one.
  EXPECT_EQ(year_month_day{day}, 2400y / January / 1);
}

// Years outside the cycle find the entry of year % 400. Year 10000 maps to cycle year 0, so its 31
// December reads the weekday of 31 December 2000, because weekdays repeat every cycle.
TEST(DayTableTest, WeekdaysOfTheEdgesOfTheRange) {
  struct Case {
    std::int64_t year;
    int month, day, weekday;
  } cases[] = {
      {2000, 1, 1, 6},    // Saturday
      {1, 1, 1, 1},       // Monday
      {10000, 12, 31, 0}, // Sunday, never 7
      {2026, 12, 13, 0},  {1900, 2, 28, 3}, {400, 2, 29, 2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(WeekdayOf(c.year, c.month, c.day), c.weekday)
        << c.year << "-" << c.month << "-" << c.day;
}

// A day number the month lacks is not refused; the search matches it in a later month of the same
// cycle year. 30 February 2001 lands on 30 March, while 29 February 2000 stays in February because
// 2000 is a leap year.
TEST(FindDayIndexTest, DaysAMonthLacksRunIntoALaterMonthOfTheSameYear) {
  struct Case {
    std::int64_t year;
    int month, day;
    int foundMonth;
  } cases[] = {
      {2001, 2, 30, 3}, {2001, 2, 29, 3}, {2026, 4, 31, 5},
      {1900, 2, 29, 3}, {2000, 2, 30, 3}, {2000, 2, 29, 2},
  };
  for (const Case &c : cases) {
    const auto k = FindDayIndex(Table(), c.year, c.month, c.day);
    ASSERT_TRUE(k.has_value());
    const DayEntry &found = Table()[static_cast<std::size_t>(*k)];
    // The cycle year is year % 400, so 1900 is found as cycle year 300.
    EXPECT_EQ(found.yearInCycle, c.year % 400) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(found.month, c.foundMonth) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(found.day, c.day) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(FindDayIndexTest, StartingFurtherOnWithinTheYearFindsTheSameDay) {
  for (std::int64_t year : {1, 399, 2000, 2399, 10000}) {
    // 365 days per earlier year never overshoots the index of 1 January, since leap days only push
    // it later. For 2399 the start is 145635, and the day sits 97 entries further on.
    const auto start = static_cast<std::int32_t>(365 * (year % 400));
    EXPECT_EQ(FindDayIndex(Table(), year, 1, 1, start), FindDayIndex(Table(), year, 1, 1)) << year;
    EXPECT_EQ(FindDayIndex(Table(), year, 12, 31, start), FindDayIndex(Table(), year, 12, 31))
        << year;
  }
}

// Only year 0, months outside 1 to 12 and days outside 1 to 31 are refused.
TEST(FindDayIndexTest, DatesOutsideTheControlsRangesAreNotFound) {
  EXPECT_FALSE(FindDayIndex(Table(), 0, 1, 1));
  EXPECT_FALSE(FindDayIndex(Table(), 2000, 0, 1));
  EXPECT_FALSE(FindDayIndex(Table(), 2000, 13, 1));
  EXPECT_FALSE(FindDayIndex(Table(), 2000, 1, 0));
  EXPECT_FALSE(FindDayIndex(Table(), 2000, 1, 32));
}

// The count is the absolute gap, so swapping the dates gives the same result. Year 1 to year 10000
// spans 25 cycles less one day: 25 * 146097 - 1 = 3652424.
TEST(DayCountTest, DaysFromTheEarlierDateToTheLaterOneInEitherOrder) {
  struct Case {
    Date first, second;
    std::int64_t days;
  } cases[] = {
      {{2000, 1, 1}, {2026, 12, 13}, 9843},  {{1999, 12, 31}, {2000, 1, 1}, 1}, // two cycles
      {{1, 1, 1}, {10000, 12, 31}, 3652424}, {{2026, 12, 13}, {2026, 12, 13}, 0},
      {{2000, 2, 28}, {2000, 3, 1}, 2},      {{1900, 2, 28}, {1900, 3, 1}, 1},
      {{399, 12, 31}, {400, 1, 1}, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DayCount(Table(), c.first, c.second), c.days) << c.first.year << " " << c.days;
    EXPECT_EQ(DayCount(Table(), c.second, c.first), c.days) << "swapped " << c.days;
  }
  // One invalid date makes the whole count empty rather than zero.
  EXPECT_FALSE(DayCount(Table(), {2000, 1, 1}, {2000, 13, 1}));
}

// Non-digits are dropped, and a value below 1 becomes "1" while one above 10000 becomes "10000".
// Leading zeros stay in the text when the value is in range. Text without digits also becomes "1";
// only an empty input gives no value.
TEST(CleanYearTextTest, KeepsDigitsWithinOneTo10000) {
  struct Case {
    const char *typed;
    const char *kept;
  } cases[] = {
      {"2a0b2", "202"},
      {"abc", "1"},
      {"0", "1"},
      {"000", "1"},
      {"12345", "10000"},
      {"99999999999999999999999", "10000"},
      {"10001", "10000"},
      {"10000", "10000"},
      {"0012", "0012"}, // counts as the year 12
      {"00010000", "00010000"},
      {"-5", "5"},
      {" 2 0 ", "20"},
      {"２０２６", "1"}, // full-width digits are no digits here
      {"公元2026年", "2026"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CleanYearText(c.typed), c.kept) << c.typed;
  EXPECT_FALSE(CleanYearText("")) << "an empty box is reported, not filled";
}

// Leading zeros are skipped before the digit limit applies, so 40000 zeros before 12 still give 12
// and eighteen nines still fit. Any non-digit, a blank included, gives no value.
TEST(NumberOfTest, ACleanedYearCountsWhateverItsLeadingZeros) {
  struct Case {
    std::string digits;
    std::optional<std::int64_t> number;
  } cases[] = {
      {"2001", 2001},
      {"0000000000000000002001", 2001},
      {std::string(40000, '0') + "12", 12},
      {"0", 0},
      {"000", 0},
      {"999999999999999999", 999999999999999999},
      {"0009999999999999999999", std::nullopt}, // 19 digits past the zeros
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"00 1", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(NumberOf(c.digits), c.number) << c.digits.substr(0, 30);
}

// Each call takes one step, so reaching a valid day can take two calls. 2001-02-30 gives 29, and a
// second call on 29 gives 28; 2000-02-31 goes straight to 29, and April 31 goes to 30. A day the
// month has gives no value.
TEST(DayCorrectionTest, OneStepTowardsADayTheMonthHas) {
  struct Case {
    std::int64_t year;
    int month, day;
    std::optional<int> corrected;
  } cases[] = {
      {1900, 2, 29, 28},  {2000, 2, 29, std::nullopt}, {2001, 2, 30, 29},
      {2001, 2, 29, 28},  {2000, 2, 31, 29},           {2024, 2, 29, std::nullopt},
      {2026, 4, 31, 30},  {2026, 6, 31, 30},           {2026, 9, 31, 30},
      {2026, 11, 31, 30}, {2026, 3, 31, std::nullopt}, {2026, 12, 31, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DayCorrection(c.year, c.month, c.day), c.corrected)
        << c.year << "-" << c.month << "-" << c.day;
}

} // namespace
} // namespace quil::timecal
