/*
 * Keeps the Time Protocol servers, checks that a reply came from one of them, and turns a reply's
 * count of seconds since 1900 into a date, a time and text. The zone offset from two clock
 * readings moves that UTC count to local time.
 */
#include "NetworkTime.h"

#include "QuilmetSettings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace quil::timecal {

TimeServerList::TimeServerList(const std::vector<std::string> &addresses, std::uint16_t port)
    : port_(port) {
  for (const std::string &address : addresses) {
    in_addr parsed{};
    // An address that does not parse as dotted IPv4 enters neither list, so both lists keep the
    // same length and order.
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
      continue;
    addresses_.push_back(address);
    // Host order, to match the sender number that IsServer is given.
    numbers_.push_back(ntohl(parsed.s_addr));
  }
}

TimeServerList TimeServerList::FromSettings() {
  return {std::vector<std::string>(settings::TimeServers.begin(), settings::TimeServers.end()),
          settings::TimePort};
}

std::string TimeServerList::RequestPayload() const {
  return addresses_.size() >= 2 ? addresses_[1] : std::string();
}

bool TimeServerList::IsServer(std::uint32_t ipv4, std::uint16_t port) const {
  return port == port_ && std::find(numbers_.begin(), numbers_.end(), ipv4) != numbers_.end();
}

std::optional<double> ReplySeconds(std::span<const std::uint8_t> reply) {
  if (reply.size() != 4)
    return std::nullopt;
  // Summed in double, so a first byte of 128 or more cannot overflow; bytes 1, 0, 0, 0 give
  // 16777216.
  return reply[0] * 16777216.0 + reply[1] * 65536.0 + reply[2] * 256.0 + reply[3];
}

double ZoneOffsetOf(const platform::LocalTime &utc, const platform::LocalTime &local) {
  double a = 0;
  // E.g. UTC 2014-01-30 01:00:00 and local 2014-01-29 17:00:00 give 86400 − 16·3600 = 28800.
  if (utc.year != local.year)
    a = utc.year > local.year ? 86400 : -86400;
  else if (utc.month != local.month)
    a = utc.month > local.month ? 86400 : -86400;
  else if (utc.day != local.day)
    a = utc.day > local.day ? 86400 : -86400;
  return a + 3600.0 * (utc.hour - local.hour) + 60.0 * (utc.minute - local.minute) +
         (utc.second - local.second);
}

platform::LocalTime DateTimeOfSeconds(double x) {
  using namespace std::chrono;
  // floor keeps s in 0..86399 for negative x: x = −1 gives n = −1, s = 86399, so 1899-12-31
  // 23:59:59.
  const double n = std::floor(x / 86400);
  const auto s = static_cast<int>(x - 86400 * n);
  const year_month_day date{sys_days{1900y / January / 1} + days{static_cast<long>(n)}};
  const int hour = s / 3600;
  const int minute = (s - 3600 * hour) / 60;
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          hour,
          minute,
          s - 3600 * hour - 60 * minute,
          0};
}

std::string ClockText(const platform::LocalTime &time) {
  char text[48];
  std::snprintf(text, sizeof text, "%d-%02d-%02d  %02d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}

} // namespace quil::timecal
