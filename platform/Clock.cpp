#include "Clock.h"

#include <ctime>

namespace quil::platform {
namespace {

Clock *installedClock = nullptr;
CursorSource *installedCursor = nullptr;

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

CursorSource *SetCursorSource(CursorSource *source) {
  CursorSource *previous = installedCursor;
  installedCursor = source;
  return previous;
}

CursorPosition CursorNow() {
  return installedCursor != nullptr ? installedCursor->Position() : CursorPosition{};
}

} // namespace quil::platform
