// The calendar's year-box cleaning on an arbitrary typed text, and the day count the cleaned year
// then takes part in (against 1 January 2014, on the day and month the input's last byte picks).
#include "Calendar.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil::timecal;
  static const DayTable table = BuildDayTable();
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::optional<std::string> cleaned = CleanYearText(text);
  if (!cleaned)
    return 0;
  const std::optional<std::int64_t> year = NumberOf(*cleaned);
  if (!year)
    return 0;
  const int month = size ? data[size - 1] % 12 + 1 : 1, day = size ? data[size - 1] % 31 + 1 : 1;
  const int corrected = DayCorrection(*year, month, day).value_or(day);
  DayCount(table, {*year, month, corrected}, {2014, 1, 1});
  return 0;
}
