// The local clock and the cursor position, each behind a small interface that tests replace.
// Tests never set the machine's clock.
#pragma once

#include <cstdint>
#include <string>

namespace quil::platform {

struct LocalTime {
  int year = 0;        // e.g. 2014
  int month = 0;       // 1..12
  int day = 0;         // 1..31
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int millisecond = 0; // 0..999
};

class Clock {
public:
  virtual LocalTime Now() const = 0;

protected:
  ~Clock() = default;
};

// Installs clock (nullptr: the system's local clock again); returns the previous one, or
// nullptr when the system's clock was in use.
Clock *SetClock(Clock *clock);

// The local date and time from the installed clock.
LocalTime LocalNow();

// The machine's clock as the time tool uses it: read in local time (Now) and in UTC, and set. The
// tool is handed one; tests hand it their own, so that no test ever sets the machine's clock.
class SystemClock : public Clock {
public:
  // The UTC date and time, in the fields of LocalTime.
  virtual LocalTime UtcNow() const = 0;
  // Sets the clock to the UTC date and time utc, its millisecond included. False when the system
  // refuses, as it does to a process without the privilege to set the clock (CAP_SYS_TIME).
  virtual bool SetUtc(const LocalTime &utc) = 0;

protected:
  ~SystemClock() = default;
};

// The machine's own clock: clock_gettime reads it, clock_settime sets it.
SystemClock &MachineClock();

// Seconds from 1970-01-01 00:00:00 UTC to the UTC date and time utc (its millisecond left out).
std::int64_t UtcSeconds(const LocalTime &utc);

// The local date and time as text in the user's locale: the short date, one blank, the long time.
// Programs install their locale's conversion; without one the text is "2014/6/14 10:20:30".
using DateTimeTextFormatter = std::string (*)(const LocalTime &);
DateTimeTextFormatter SetDateTimeTextFormatter(DateTimeTextFormatter formatter);
std::string DateTimeText(const LocalTime &time);

struct CursorPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class CursorSource {
public:
  virtual CursorPosition Position() const = 0;

protected:
  ~CursorSource() = default;
};

// Installs source (nullptr: none); returns the previous one. A window program installs the
// pointer's screen position; a headless host has no cursor, and its position reads as (0, 0).
CursorSource *SetCursorSource(CursorSource *source);

CursorPosition CursorNow();

} // namespace quil::platform
