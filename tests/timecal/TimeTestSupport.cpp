/*
 * Stands in for the network time server and the machine clock in tests. LoopbackTimeServer binds a
 * UDP socket only on a 127.x.x.x address. It records every datagram that arrives and answers each
 * one with the stored replies. TimeReply builds the 4-byte big-endian answer. FakeClock keeps UTC
 * as whole seconds plus a separate millisecond. Now adds the zone offset before splitting the time
 * into fields, and SetUtc records each setting and moves the clock to it.
 */
#include "TimeTestSupport.h"

#include <QNetworkDatagram>
#include <QObject>

#include <ctime>
#include <stdexcept>

namespace quil::timecal::test {
namespace {

using namespace std::chrono;

bool IsLoopback(const QHostAddress &address) {
  bool ipv4 = false;
  const quint32 number = address.toIPv4Address(&ipv4);
  return ipv4 && (number >> 24) == 127;
}

// The time of day is counted from the floored day, so it is never negative: 2026-12-13 01:00:00
// plus 8 hours gives 09:00:00 on the 13th.
platform::LocalTime FieldsOf(sys_seconds time, int millisecond) {
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()),
          static_cast<int>(clock.seconds().count()),
          millisecond};
}

// The millisecond is dropped here and is kept apart by the caller.
sys_seconds TimeOf(const platform::LocalTime &fields) {
  return sys_days{year{fields.year} / fields.month / fields.day} + hours{fields.hour} +
         minutes{fields.minute} + seconds{fields.second};
}

} // namespace

LoopbackTimeServer::LoopbackTimeServer(const QString &address, quint16 port) {
  const QHostAddress host(address);
  if (!IsLoopback(host))
    throw std::invalid_argument("a test's time server stays on the loopback");
  socket_.bind(host, port);
  QObject::connect(&socket_, &QUdpSocket::readyRead, [this] { Answer(); });
}

bool LoopbackTimeServer::IsBound() const { return socket_.state() == QAbstractSocket::BoundState; }

void LoopbackTimeServer::SendTo(const QByteArray &datagram, const QHostAddress &address,
                                quint16 port) {
  if (!IsLoopback(address))
    throw std::invalid_argument("a test sends to the loopback only");
  socket_.writeDatagram(datagram, address, port);
}

void LoopbackTimeServer::Answer() {
  // One readyRead can cover several datagrams, so all pending ones are drained.
  while (socket_.hasPendingDatagrams()) {
    const QNetworkDatagram request = socket_.receiveDatagram();
    requests_.push_back(
        {request.data(), request.senderAddress(), static_cast<quint16>(request.senderPort())});
    // Every reply is sent, in order; with none set, the request is only recorded.
    for (const QByteArray &reply : replies_)
      socket_.writeDatagram(reply, request.senderAddress(),
                            static_cast<quint16>(request.senderPort()));
  }
}

QByteArray TimeReply(std::uint32_t seconds) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((seconds >> (8 * (3 - i))) & 0xFF);
  return bytes;
}

std::uint32_t SecondsSince1900Now() {
  // 2,208,988,800 seconds lie between 1900-01-01 and 1970-01-01.
  return static_cast<std::uint32_t>(std::time(nullptr) + 2208988800LL);
}

FakeClock::FakeClock(const platform::LocalTime &utc, std::chrono::seconds localMinusUtc)
    : utc_(TimeOf(utc)), millisecond_(utc.millisecond), localMinusUtc_(localMinusUtc) {}

platform::LocalTime FakeClock::Now() const { return FieldsOf(utc_ + localMinusUtc_, millisecond_); }

platform::LocalTime FakeClock::UtcNow() const { return FieldsOf(utc_, millisecond_); }

bool FakeClock::SetUtc(const platform::LocalTime &utc) {
  settings_.push_back(utc);
  utc_ = TimeOf(utc);
  millisecond_ = utc.millisecond;
  // The setting always reports success.
  return true;
}

} // namespace quil::timecal::test
