#include "Calendar.h"

#include <algorithm>
#include <cstdlib>

namespace quil::timecal {
namespace {

// The first day of the month that does not exist (32 where all 31 do).
int FirstMissingDay(int yearInCycle, int month) {
  for (int d = 1; d <= 31; ++d) {
    if (month == 2 && (d > 29 || (d == 29 && yearInCycle % 4 != 0) ||
                       (d == 29 && yearInCycle % 100 == 0 && yearInCycle % 400 != 0)))
      return d;
    if (d == 31 && (month == 4 || month == 6 || month == 9 || month == 11))
      return d;
  }
  return 32;
}

// The first index from from on whose field equals value; the table's size when there is none.
template <class Field>
std::int32_t FirstFrom(const DayTable &table, std::int32_t from, Field field, std::int32_t value) {
  const auto size = static_cast<std::int32_t>(table.size());
  while (from < size && table[static_cast<std::size_t>(from)].*field != value)
    ++from;
  return from;
}

} // namespace

DayTable BuildDayTable() {
  DayTable table;
  table.reserve(DaysPerCycle);
  for (int y = 0; y < 400; ++y)
    for (int m = 1; m <= 12; ++m) {
      const int missing = FirstMissingDay(y, m);
      for (int d = 1; d < missing; ++d)
        table.push_back({y, m, d, 0});
    }
  int w = 6;
  for (DayEntry &entry : table) {
    entry.weekday = w;
    w = (w + 1) % 7;
  }
  return table;
}

std::optional<std::int32_t> FindDayIndex(const DayTable &table, std::int64_t year, int month,
                                         int day, std::int32_t from) {
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || from < 0)
    return std::nullopt;
  const auto size = static_cast<std::int32_t>(table.size());
  const auto yearInCycle = static_cast<std::int32_t>(year % 400);
  // Each scan that reaches the end goes on with the scan before it, from the index after its find.
  for (std::int32_t i = FirstFrom(table, from, &DayEntry::yearInCycle, yearInCycle); i < size;
       i = FirstFrom(table, i + 1, &DayEntry::yearInCycle, yearInCycle))
    for (std::int32_t j = FirstFrom(table, i, &DayEntry::month, month); j < size;
         j = FirstFrom(table, j + 1, &DayEntry::month, month)) {
      const std::int32_t k = FirstFrom(table, j, &DayEntry::day, day);
      if (k < size)
        return k;
    }
  return std::nullopt;
}

std::optional<std::string> CleanYearText(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9')
      digits += c;
  const std::size_t significant = digits.find_first_not_of('0');
  if (significant == std::string::npos) // no digit, or zeros only
    return "1";
  // However many digits: compared without reading them into a number that could overflow.
  const std::string_view value = std::string_view(digits).substr(significant);
  if (value.size() > 5 || (value.size() == 5 && value > "10000"))
    return "10000";
  return digits;
}

std::optional<std::int64_t> NumberOf(std::string_view digits) {
  if (digits.empty())
    return std::nullopt;
  // Leading zeros, however many, add nothing to the number; only the rest could overflow.
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
  if (digits.size() > 18)
    return std::nullopt;
  std::int64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::optional<int> DayCorrection(std::int64_t year, int month, int day) {
  if (month == 2 && day > 29)
    return 29;
  if (month == 2 && day == 29 && year % 4 != 0)
    return 28;
  if (month == 2 && day == 29 && year % 100 == 0 && year % 400 != 0)
    return 28;
  if ((month == 4 || month == 6 || month == 9 || month == 11) && day == 31)
    return 30;
  return std::nullopt;
}

std::optional<std::int64_t> DayCount(const DayTable &table, const Date &date1, const Date &date2) {
  // No year is shorter than 365 days, so date 1's year-in-cycle starts no earlier than this.
  const auto start1 = static_cast<std::int32_t>(365 * (date1.year % 400));
  const auto i1 = FindDayIndex(table, date1.year, date1.month, date1.day, start1);
  const auto i2 = FindDayIndex(table, date2.year, date2.month, date2.day);
  if (!i1 || !i2)
    return std::nullopt;
  return std::llabs((*i2 - *i1) +
                    std::int64_t{DaysPerCycle} * (date2.year / 400 - date1.year / 400));
}

} // namespace quil::timecal
