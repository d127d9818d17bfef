#include "Clock.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace quil::platform {
namespace {

Clock *installedClock = nullptr;
CursorSource *installedCursor = nullptr;
DateTimeTextFormatter installedFormatter = nullptr;

LocalTime SystemLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 1'000'000)};
}

} // namespace

Clock *SetClock(Clock *clock) {
  Clock *previous = installedClock;
  installedClock = clock;
  return previous;
}

LocalTime LocalNow() {
  return installedClock != nullptr ? installedClock->Now() : SystemLocalTime();
}

DateTimeTextFormatter SetDateTimeTextFormatter(DateTimeTextFormatter formatter) {
  return std::exchange(installedFormatter, formatter);
}

std::string DateTimeText(const LocalTime &time) {
  if (installedFormatter != nullptr)
    return installedFormatter(time);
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
