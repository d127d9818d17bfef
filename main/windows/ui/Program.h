// What the running program plugs into the start-up and the shared module: the hidden start of
// the repair script and the pointer's screen position; and what it does for itself at start.
#pragma once

#include "Clock.h"

#include <string>

namespace quil::windows {

// Runs /bin/sh on scriptPath, given as its raw bytes, as a background process with its input
// and output going nowhere; returns at once. Throws std::runtime_error when it cannot be started.
void StartHidden(const std::string &scriptPath);

// Keeps this process's memory, which holds typed passwords and unlocked keys, out of core files
// and from other processes of the user (debuggers, /proc/<pid>/mem), as key agents do: no core
// file of any size, and the process is not dumpable. The process itself still reads its own
// /proc/self. Called first thing at start.
void DisableCoreDumps();

// The pointer's position on the screen, for the entropy pool.
class ScreenCursor final : public platform::CursorSource {
public:
  platform::CursorPosition Position() const override;
};

} // namespace quil::windows
