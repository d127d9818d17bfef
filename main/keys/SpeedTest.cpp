#include "SpeedTest.h"

#include "Clock.h"
#include "ComponentHost.h"
#include "Digests.h"
#include "Hooks.h"
#include "SharedState.h"

#include <stdexcept>

namespace quil::keys {
namespace {

using namespace manager;
namespace T = SpeedTestTexts;
using SteadyClock = std::chrono::steady_clock;
constexpr int Passes = 1000;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The local date and time in whole seconds.
long long Seconds(const platform::LocalTime &t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// Current date and time - start, in whole seconds of the local clock (0 if the clock went back).
long long ElapsedSince(const platform::LocalTime &start) {
  const long long elapsed = Seconds(platform::LocalNow()) - Seconds(start);
  return elapsed > 0 ? elapsed : 0;
}

// CheckKeyButton to GenerateButton disabled for the run, enabled again on every way out.
class ButtonsLocked {
public:
  explicit ButtonsLocked(KeyManagerWindow &window) : window_(window) {
    for (const Button button : {CheckKeyButton, ChangePasswordButton, AssignWorkKeyButton,
                                LoadLetterButton, GenerateButton})
      window_.Enable(button, false);
  }
  ~ButtonsLocked() {
    for (const Button button : {CheckKeyButton, ChangePasswordButton, AssignWorkKeyButton,
                                LoadLetterButton, GenerateButton})
      window_.Enable(button, true);
  }
  ButtonsLocked(const ButtonsLocked &) = delete;
  ButtonsLocked &operator=(const ButtonsLocked &) = delete;

private:
  KeyManagerWindow &window_;
};

Bytes Checked(Bytes result, std::size_t size, const char *method) {
  if (result.size() != size)
    throw std::runtime_error(std::string(method) + ": result of the wrong size");
  return result;
}

SpeedTestTimes Measure(KeyManagerWindow &window) {
  SpeedTestTimes times;
  const platform::ComponentObject &engine = Engine();
  const platform::BoundMethod qtk1 = engine.Bind("QTK1");
  const platform::BoundMethod qtk2 = engine.Bind("QTK2");
  // A fixed key, the same on every machine: QTK3 of QTK3 of 256 zero bytes, its first 6 bytes,
  // then 250 zeros.
  const Bytes zeros(256, 0);
  const Bytes once = Checked(engine.Call("QTK3", {&zeros}), 256, "QTK3");
  Bytes speedKey = Checked(engine.Call("QTK3", {&once}), 256, "QTK3");
  std::fill(speedKey.begin() + 6, speedKey.end(), 0);
  // Its table, a block made from it, and one private transform before timing starts.
  const Bytes table = Checked(engine.Call("QuKey", {&speedKey}), PublicTableSize, "QuKey");
  Bytes block = Digest256(table);
  block.resize(48);
  block = Checked(qtk1.Call({&speedKey, &block}), 48, "QTK1");

  // The signatures, each shown by its number.
  platform::LocalTime start = platform::LocalNow();
  auto steady = SteadyClock::now();
  for (int pass = 1; pass <= Passes; ++pass) {
    block = Checked(qtk1.Call({&speedKey, &block}), 48, "QTK1");
    platform::PumpEvents();
    window.SetText(OtherInfo4Box, std::to_string(pass));
  }
  times.sign = SteadyClock::now() - steady;
  window.SetText(ResultsBox, T::SignLine + ElapsedTimeText(ElapsedSince(start)));

  // The verifications, chained on the last signature.
  start = platform::LocalNow();
  steady = SteadyClock::now();
  for (int pass = 1; pass <= Passes; ++pass) {
    block = Checked(qtk2.Call({&table, &block}), 48, "QTK2");
    platform::PumpEvents();
    window.SetText(OtherInfo4Box, std::to_string(pass));
  }
  times.verify = SteadyClock::now() - steady;
  window.SetText(ResultsBox, window.Text(ResultsBox) + "\r\n" + T::VerifyLine +
                                 ElapsedTimeText(ElapsedSince(start)));
  times.completed = true;
  return times;
}

} // namespace

std::string ElapsedTimeText(long long seconds) {
  const long long hours = seconds / 3600;
  const int minutes = static_cast<int>(seconds / 60 % 60);
  const int rest = static_cast<int>(seconds % 60);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", hours, minutes, rest);
  return text;
}

SpeedTestTimes RunSpeedTest(KeyManagerWindow &window) {
  // The buttons stay locked for the whole test, whatever way it ends.
  const ButtonsLocked locked(window);
  try {
    return Measure(window);
  } catch (...) {
    TellFailure(window);
    return {};
  }
}

} // namespace quil::keys
