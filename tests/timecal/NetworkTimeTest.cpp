/*
 * Checks the network-time path from a raw reply to printed text. ReplySeconds turns the reply
 * bytes into a count of seconds since 1900, DateTimeOfSeconds turns that count into date fields,
 * and ClockText prints them. ZoneOffsetOf derives an offset from a UTC reading and a local
 * reading. TimeServerList decides which sender address and port a reply is accepted from.
 */
#include "NetworkTime.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace quil::timecal {
namespace {

// The millisecond is appended unpadded, so a reading without milliseconds ends in ".0".
std::string Text(const platform::LocalTime &t) {
  return ClockText(t) + "." + std::to_string(t.millisecond);
}

// Only a reply of exactly four bytes yields a count. The largest count, four 0xFF bytes, is
// 4294967295 seconds.
TEST(ReplySecondsTest, FourBytesMostSignificantFirstAndNoOtherLength) {
  struct Case {
    std::vector<std::uint8_t> reply;
    std::optional<double> seconds;
  } cases[] = {
      {{0xD6, 0x93, 0xA4, 0x00}, 3600000000.0},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {{0x00, 0x00, 0x00, 0x01}, 1.0},
      {{0x00, 0x00, 0x00, 0x00}, 0.0}, // no time, as if none had come
      {{0xD6, 0x93, 0xA4}, std::nullopt},
      {{0xD6, 0x93, 0xA4, 0x00, 0x00}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ReplySeconds(c.reply), c.seconds) << c.reply.size() << " bytes";
}

// A count of 0 is midnight on 1 January 1900, and 2208988800 reaches 1970-01-01. The largest
// four-byte count ends in February 2036.
TEST(DateTimeOfSecondsTest, EveryCountTheProtocolCarries) {
  struct Case {
    double x;
    const char *text;
  } cases[] = {
      {0, "1900-01-01  00:00:00.0"},
      {3600000000.0, "2014-01-29  16:00:00.0"},
      {3600000000.0 + 1 + 28800, "2014-01-30  00:00:01.0"},
      {4294967295.0, "2036-02-07  06:28:15.0"},
      {2208988800.0, "1970-01-01  00:00:00.0"},
      {86400.0 * 59, "1900-03-01  00:00:00.0"}, // 1900 is no leap year
      {-1, "1899-12-31  23:59:59.0"},           // a zone east of UTC before the first day
  };
  for (const Case &c : cases)
    EXPECT_EQ(Text(DateTimeOfSeconds(c.x)), c.text) << c.x;
}

// Month, day and time fields are padded to two digits, while the year is printed as it stands
// (987, 10000). Milliseconds are left out, as the 999 case shows.
TEST(ClockTextTest, TwoDigitsAfterTheYearAndTwoBlanksBetweenDateAndTime) {
  EXPECT_EQ(ClockText({2014, 1, 30, 0, 0, 1, 999}), "2014-01-30  00:00:01");
  EXPECT_EQ(ClockText({10000, 12, 31, 23, 59, 59, 0}), "10000-12-31  23:59:59");
  EXPECT_EQ(ClockText({987, 10, 9, 8, 7, 6, 0}), "987-10-09  08:07:06");
}

// The offset is UTC minus local in seconds, so zones east of UTC come out negative: 17:00 UTC
// against 01:00 local the next day gives -28800. Milliseconds are ignored. A second passing
// between the two readings moves the result by one, giving -28801.
TEST(ZoneOffsetTest, UtcMinusLocalAcrossDayMonthAndYearBoundaries) {
  struct Case {
    const char *what;
    platform::LocalTime utc, local;
    double offset;
  } cases[] = {
      {"UTC+8 across a day", {2026, 12, 13, 17, 0, 0, 0}, {2026, 12, 14, 1, 0, 0, 0}, -28800},
      {"UTC+8 across a month", {2026, 11, 30, 17, 0, 0, 0}, {2026, 12, 1, 1, 0, 0, 0}, -28800},
      {"UTC+8 across a year", {2026, 12, 31, 17, 0, 0, 0}, {2027, 1, 1, 1, 0, 0, 0}, -28800},
      {"UTC+8 on the same day", {2026, 12, 13, 2, 0, 0, 0}, {2026, 12, 13, 10, 0, 0, 0}, -28800},
      {"UTC-5 across a year", {2027, 1, 1, 3, 0, 0, 0}, {2026, 12, 31, 22, 0, 0, 0}, 18000},
      {"UTC-5 across a month", {2027, 3, 1, 2, 0, 0, 0}, {2027, 2, 28, 21, 0, 0, 0}, 18000},
      {"UTC+5:30", {2026, 12, 31, 20, 0, 0, 0}, {2027, 1, 1, 1, 30, 0, 0}, -19800},
      {"UTC, milliseconds apart", {2026, 6, 1, 12, 0, 0, 999}, {2026, 6, 1, 12, 0, 0, 0}, 0},
      {"a second passed between the readings",
       {2026, 6, 1, 12, 0, 59, 0},
       {2026, 6, 1, 20, 1, 0, 0},
       -28801},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ZoneOffsetOf(c.utc, c.local), c.offset) << c.what;
}

// Text that does not parse as IPv4 is dropped from the list. In these cases the request payload is
// the second listed address, and empty when only one is listed.
TEST(TimeServerListTest, RepliesCountOnlyFromAListedAddressAtThePort) {
  const TimeServerList servers({"127.0.0.1", "127.0.0.2", "not an address", "10.1.2.3"}, 37);
  EXPECT_EQ(servers.Addresses(), (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "10.1.2.3"}));
  EXPECT_EQ(servers.RequestPayload(), "127.0.0.2");
  // Converts dotted text to a number in host byte order, the form IsServer compares with.
  const auto ip = [](const char *dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return ntohl(address.s_addr);
  };
  EXPECT_TRUE(servers.IsServer(ip("127.0.0.2"), 37));
  EXPECT_TRUE(servers.IsServer(ip("10.1.2.3"), 37));
  EXPECT_FALSE(servers.IsServer(ip("127.0.0.2"), 38)) << "another port";
  EXPECT_FALSE(servers.IsServer(ip("127.0.0.3"), 37)) << "another address";
  EXPECT_FALSE(servers.IsServer(ip("3.2.1.10"), 37)) << "the bytes reversed";
  EXPECT_EQ(TimeServerList({"127.0.0.1"}, 37).RequestPayload(), "");
}

// Reads the list built from the program's settings, which must yield ten IPv4 addresses and a
// nonzero port.
TEST(TimeServerListTest, TheBuildsListHasTenAddressesAndItsPort) {
  const TimeServerList servers = TimeServerList::FromSettings();
  EXPECT_EQ(servers.Addresses().size(), 10u) << "every address of the setting reads as IPv4";
  EXPECT_NE(servers.Port(), 0);
}

} // namespace
} // namespace quil::timecal
