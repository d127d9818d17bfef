#include "Hooks.h"

#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace quil::platform {
namespace {

// Read by worker threads too (the engine's QTK3 asks for a pass on any thread); only the thread
// that installed the hook, the window's, ever runs it.
std::atomic<PumpHook> pumpHook{nullptr};
std::atomic<std::thread::id> pumpThread{};
MessageBoxHook boxHook = nullptr;
std::int64_t lastPumpNs = 0; // the pump thread's own

// The coarse clock is read in a few nanoseconds and is fine enough for a 4 ms interval; the
// block cipher asks twice per 256-byte block.
std::int64_t CoarseNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

PumpHook SetPumpHook(PumpHook hook) {
  pumpThread = std::this_thread::get_id();
  lastPumpNs = 0;
  return pumpHook.exchange(hook);
}

void PumpEvents() {
  const PumpHook hook = pumpHook.load(std::memory_order_relaxed);
  if (hook == nullptr || pumpThread.load(std::memory_order_relaxed) != std::this_thread::get_id())
    return;
  const std::int64_t now = CoarseNowNs();
  if (lastPumpNs != 0 && now - lastPumpNs < std::int64_t{PumpIntervalMs} * 1'000'000)
    return;
  lastPumpNs = now;
  hook();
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
