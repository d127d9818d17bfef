// The time tool's reply handler on an arbitrary datagram: the first six bytes are the sender's
// IPv4 address and port (most significant byte first), the rest the reply. A reply from a server
// of the list is taken as the network time, which the clock's ticks then show and set.
#include "NetworkTime.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil::timecal;
  static const TimeServerList servers = TimeServerList::FromSettings();
  if (size < 6)
    return 0;
  const std::uint32_t sender = std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 |
                               std::uint32_t{data[2]} << 8 | data[3];
  const auto port = static_cast<std::uint16_t>(data[4] << 8 | data[5]);
  if (!servers.IsServer(sender, port))
    return 0;
  const std::optional<double> seconds = ReplySeconds({data + 6, size - 6});
  if (!seconds)
    return 0;
  const double zoneOffset = ZoneOffsetOf({2014, 6, 14, 4, 0, 0, 0}, {2014, 6, 14, 12, 0, 0, 0});
  for (double tick = 1; tick <= 2; ++tick) {
    ClockText(DateTimeOfSeconds(*seconds + tick - zoneOffset));
    ClockText(DateTimeOfSeconds(*seconds + tick));
  }
  return 0;
}
