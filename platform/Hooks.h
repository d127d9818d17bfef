// Process-wide hooks shared by the engine library and every host program. They live in the
// shared platform library, so a host that installs a hook reaches the copy the engine calls.
#pragma once

#include <string>
#include <string_view>

namespace quil::platform {

enum class BoxIcon { None, Critical, Question, Exclamation, Information };

struct MessageBoxRequest {
  std::string text;
  std::string title;
  BoxIcon icon = BoxIcon::None;
};

using PumpHook = void (*)();
using MessageBoxHook = void (*)(const MessageBoxRequest &);

// Installs the routine that runs pending window events once (nullptr: none, the headless
// default), to be run on the calling thread only: a pass asked for on any other thread does
// nothing. Returns the previous hook.
PumpHook SetPumpHook(PumpHook hook);

// One pass of the message pump. Passes that come less than PumpIntervalMs after the last pass
// that ran are skipped: timers and clicks still run during long work, and the pump stays cheap.
void PumpEvents();
inline constexpr int PumpIntervalMs = 4;

// Installs the routine that shows a message box with an OK button and returns once it is closed
// (nullptr: the headless default, which prints the box to standard error). Returns the previous.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

void ShowMessageBox(std::string_view text, std::string_view title, BoxIcon icon = BoxIcon::None);

} // namespace quil::platform
