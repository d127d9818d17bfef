// What the time tool's tests (and its screenshot helper) stand in for: a Time Protocol server on
// a loopback address, and a clock that is read and set without touching the machine's.
#pragma once

#include "Clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>

#include <chrono>
#include <cstdint>
#include <vector>

namespace quil::timecal::test {

// An RFC 868 server on an address of 127.0.0.0/8: it answers every request it receives with its
// replies, in their order, and records the request.
class LoopbackTimeServer {
public:
  struct Request {
    QByteArray payload;
    QHostAddress from;
    quint16 fromPort = 0;
  };

  // Binds address (which must lie in 127.0.0.0/8) at port, or at a port the system picks when
  // port is 0; IsBound tells whether that worked.
  explicit LoopbackTimeServer(const QString &address, quint16 port = 0);

  bool IsBound() const;
  quint16 Port() const { return socket_.localPort(); }

  // What each request is answered with: none at first.
  void SetReplies(std::vector<QByteArray> replies) { replies_ = std::move(replies); }
  const std::vector<Request> &Requests() const { return requests_; }

  // Sends one datagram from this server's address and port (to a loopback address only).
  void SendTo(const QByteArray &datagram, const QHostAddress &address, quint16 port);

private:
  void Answer();

  QUdpSocket socket_;
  std::vector<QByteArray> replies_;
  std::vector<Request> requests_;
};

// The 4 bytes of a Time Protocol reply for seconds since 1900, most significant first.
QByteArray TimeReply(std::uint32_t seconds);

// The seconds since 1900 that a reply for the machine's present time carries.
std::uint32_t SecondsSince1900Now();

// A clock at a given UTC time and zone offset that records every setting instead of setting the
// machine's clock; a setting moves it to the new time.
class FakeClock final : public platform::SystemClock {
public:
  // utc: the UTC date and time; localMinusUtc: the zone's offset.
  FakeClock(const platform::LocalTime &utc, std::chrono::seconds localMinusUtc);

  platform::LocalTime Now() const override;
  platform::LocalTime UtcNow() const override;
  bool SetUtc(const platform::LocalTime &utc) override;

  const std::vector<platform::LocalTime> &Settings() const { return settings_; }

private:
  std::chrono::sys_seconds utc_;
  int millisecond_;
  std::chrono::seconds localMinusUtc_;
  std::vector<platform::LocalTime> settings_;
};

} // namespace quil::timecal::test
