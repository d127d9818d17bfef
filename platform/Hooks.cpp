#include "Hooks.h"

#include <chrono>
#include <cstdio>

namespace quil::platform {
namespace {

PumpHook pumpHook = nullptr;
MessageBoxHook boxHook = nullptr;
std::chrono::steady_clock::time_point lastPump{};

} // namespace

PumpHook SetPumpHook(PumpHook hook) {
  PumpHook previous = pumpHook;
  pumpHook = hook;
  lastPump = {};
  return previous;
}

void PumpEvents() {
  if (pumpHook == nullptr)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPump < std::chrono::milliseconds(PumpIntervalMs))
    return;
  lastPump = now;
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
