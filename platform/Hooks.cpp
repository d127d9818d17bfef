#include "Hooks.h"

#include <time.h>

#include <cstdint>
#include <cstdio>

namespace quil::platform {
namespace {

PumpHook pumpHook = nullptr;
MessageBoxHook boxHook = nullptr;
std::int64_t lastPumpNs = 0;

// The coarse clock is read in a few nanoseconds and is fine enough for a 4 ms interval; the
// block cipher asks twice per 256-byte block.
std::int64_t CoarseNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

PumpHook SetPumpHook(PumpHook hook) {
  PumpHook previous = pumpHook;
  pumpHook = hook;
  lastPumpNs = 0;
  return previous;
}

void PumpEvents() {
  if (pumpHook == nullptr)
    return;
  const std::int64_t now = CoarseNowNs();
  if (lastPumpNs != 0 && now - lastPumpNs < std::int64_t{PumpIntervalMs} * 1'000'000)
    return;
  lastPumpNs = now;
  pumpHook();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  MessageBoxHook previous = boxHook;
  boxHook = hook;
  return previous;
}

void ShowMessageBox(std::string_view text, std::string_view title, BoxIcon icon) {
  MessageBoxRequest box{std::string(text), std::string(title), icon};
  if (boxHook != nullptr) {
    boxHook(box);
    return;
  }
  std::fprintf(stderr, "[%s] %s\n", box.title.c_str(), box.text.c_str());
}

} // namespace quil::platform
