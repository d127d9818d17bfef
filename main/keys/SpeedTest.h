// The speed test ("跑分" in PhotoDigestBox, then GenerateButton): 1,000 private and 1,000 public
// transforms of the engine, timed to the second as the window shows them.
#pragma once

#include "KeyManagerWindow.h"

#include <chrono>
#include <string>

namespace quil::keys {

namespace SpeedTestTexts {
inline constexpr const char *SignLine = "签名一千次的时间为：";
inline constexpr const char *VerifyLine = "验证签名一千次的时间为：";
} // namespace SpeedTestTexts

// The two timings of a run as a steady clock measured them (the window shows whole seconds).
struct SpeedTestTimes {
  std::chrono::nanoseconds sign{};
  std::chrono::nanoseconds verify{};
  bool completed = false;
};

// An elapsed time of whole seconds as a time of day: "H:MM:SS" (0:00:01).
std::string ElapsedTimeText(long long seconds);

// Runs the test with CheckKeyButton to GenerateButton disabled, counts the passes in OtherInfo4Box,
// writes the two result lines into ResultsBox; writes no file. An engine failure ends it with a
// message.
SpeedTestTimes RunSpeedTest(KeyManagerWindow &window);

} // namespace quil::keys
