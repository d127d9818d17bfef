// The network time: the servers of the Time Protocol (RFC 868) and the replies taken from them,
// the zone offset, and a count of seconds since 1900 as a date and time and as text.
#pragma once

#include "Clock.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quil::timecal {

// The servers asked for the time, in their order, and the port every request goes to.
class TimeServerList {
public:
  // addresses: IPv4 addresses in dotted form; one that is not is left out.
  TimeServerList(const std::vector<std::string> &addresses, std::uint16_t port);

  // The build's list (QUILMET_TIME_SERVERS, QUILMET_TIME_PORT).
  static TimeServerList FromSettings();

  const std::vector<std::string> &Addresses() const { return addresses_; }
  std::uint16_t Port() const { return port_; }

  // What every request carries: the second address of the list as ASCII (the protocol does not
  // read it); nothing when the list has no second address.
  std::string RequestPayload() const;

  // Whether a datagram from ipv4 (host order) and port came from a server of the list.
  bool IsServer(std::uint32_t ipv4, std::uint16_t port) const;

private:
  std::vector<std::string> addresses_;
  std::vector<std::uint32_t> numbers_;
  std::uint16_t port_;
};

// The seconds since 1900-01-01 00:00 UTC that a reply of exactly 4 bytes carries, most
// significant byte first; empty for a reply of any other length.
std::optional<double> ReplySeconds(std::span<const std::uint8_t> reply);

// UTC minus local time in whole seconds, from two readings of the clock: a day's worth where
// the dates differ, and the difference of hours, minutes and seconds. Milliseconds play no part.
double ZoneOffsetOf(const platform::LocalTime &utc, const platform::LocalTime &local);

// The date and time x seconds after 1900-01-01 00:00:00 (millisecond 0); x may be negative.
platform::LocalTime DateTimeOfSeconds(double x);

// "2014-01-30  00:00:01": the year, then month, day, hour, minute and second in two digits.
std::string ClockText(const platform::LocalTime &time);

} // namespace quil::timecal
