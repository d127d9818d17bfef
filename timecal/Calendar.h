// The perpetual calendar: the days of one 400-year cycle in a table, the search of a date in it,
// the cleaning of a typed year, the correction of a day its month lacks, and the days between two
// dates. Years 1 to 10000, all under the Gregorian leap rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quil::timecal {

struct DayEntry {
  std::int32_t yearInCycle = 0; // 0..399, the year modulo 400
  std::int32_t month = 0;       // 1..12
  std::int32_t day = 0;         // 1..31
  std::int32_t weekday = 0;     // 0 Sunday .. 6 Saturday
};

// The 146,097 days of a cycle in calendar order; entry 0 is 1 January of a year divisible by 400.
using DayTable = std::vector<DayEntry>;
inline constexpr std::int32_t DaysPerCycle = 146097;

DayTable BuildDayTable();

// The index of day d of month m of year Y, scanning from index from on: the first entry of Y's
// year-in-cycle, from there the first of month m, from there the first of day d. A day that its
// month lacks runs into a later month (30 February 2001 gives 30 March 2001). Empty for a year
// below 1, a month outside 1..12 or a day outside 1..31.
std::optional<std::int32_t> FindDayIndex(const DayTable &table, std::int64_t year, int month,
                                         int day, std::int32_t from = 0);

// The cleaned text of a year box: only its digits 0-9; "1" when none is left or they read as 0;
// "10000" when they read as more; otherwise the digits as they are, leading zeros included.
// Empty when the text is empty.
std::optional<std::string> CleanYearText(std::string_view text);

// A text of digits only as a number (at most 10000 after cleaning, leading zeros however many);
// empty for any other text.
std::optional<std::int64_t> NumberOf(std::string_view digits);

// The day to select in place of a day that month m of year Y lacks (29 February of a common year
// becomes 28, 30 or 31 February 29, 31 April 30, ...); empty when the day exists. Only one step:
// 30 February of a common year first becomes 29.
std::optional<int> DayCorrection(std::int64_t year, int month, int day);

struct Date {
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
};

// The number of days from the earlier of the two dates to the later one; empty when either date
// cannot be found.
std::optional<std::int64_t> DayCount(const DayTable &table, const Date &date1, const Date &date2);

} // namespace quil::timecal
