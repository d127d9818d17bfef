/*
 * Holds three process-wide hooks: a clock, a cursor source and a date-time formatter. Each Set
 * function swaps its hook and returns the previous one. When no hook is installed, the readers
 * fall back to the system's local time, (0, 0) and a plain numeric format. Machine reads and sets
 * CLOCK_REALTIME directly.
 */
#include "Clock.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace quil::platform {
namespace {

Clock *installedClock = nullptr;
CursorSource *installedCursor = nullptr;
DateTimeTextFormatter installedFormatter = nullptr;

// The system clock's reading, broken down by toParts (localtime_r or gmtime_r).
LocalTime SystemTime(tm *(*toParts)(const time_t *, tm *)) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  toParts(&now.tv_sec, &parts);
  return {parts.tm_year + 1900,
          parts.tm_mon + 1,
          parts.tm_mday,
          parts.tm_hour,
          parts.tm_min,
          parts.tm_sec,
          static_cast<int>(now.tv_nsec / 1'000'000)};
}

LocalTime SystemLocalTime() { return SystemTime(localtime_r); }

class Machine final : public SystemClock {
public:
  LocalTime Now() const override { return SystemLocalTime(); }
  LocalTime UtcNow() const override { return SystemTime(gmtime_r); }
  bool SetUtc(const LocalTime &utc) override {
    // A millisecond of 250 becomes a tv_nsec of 250000000. UtcSeconds reads the fields as UTC, not
    // local time.
    const timespec time{static_cast<time_t>(UtcSeconds(utc)), utc.millisecond * 1'000'000L};
    return clock_settime(CLOCK_REALTIME, &time) == 0;
  }
};

} // namespace

Clock *SetClock(Clock *clock) {
  Clock *previous = installedClock;
  installedClock = clock;
  return previous;
}

LocalTime LocalNow() {
  return installedClock != nullptr ? installedClock->Now() : SystemLocalTime();
}

SystemClock &MachineClock() {
  static Machine machine;
  return machine;
}

// For example, 1970-01-02 00:00:00 gives 86400, since timegm takes the fields as UTC whatever the
// local zone.
std::int64_t UtcSeconds(const LocalTime &utc) {
  tm parts{};
  parts.tm_year = utc.year - 1900;
  parts.tm_mon = utc.month - 1;
  parts.tm_mday = utc.day;
  parts.tm_hour = utc.hour;
  parts.tm_min = utc.minute;
  parts.tm_sec = utc.second;
  return timegm(&parts);
}

DateTimeTextFormatter SetDateTimeTextFormatter(DateTimeTextFormatter formatter) {
  return std::exchange(installedFormatter, formatter);
}

std::string DateTimeText(const LocalTime &time) {
  if (installedFormatter != nullptr)
    return installedFormatter(time);
  // Only the minutes and seconds are zero-padded: 2014-06-14 10:05:03 gives "2014/6/14 10:05:03".
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}

CursorSource *SetCursorSource(CursorSource *source) {
  CursorSource *previous = installedCursor;
  installedCursor = source;
  return previous;
}

CursorPosition CursorNow() {
  return installedCursor != nullptr ? installedCursor->Position() : CursorPosition{};
}

} // namespace quil::platform
