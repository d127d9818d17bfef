// Pictures of the suite's windows for the README, taken on an X display with a window manager
// (for example under Xvfb with openbox), whose frames are what a user sees.
#pragma once

#include <QTemporaryDir>

#include <initializer_list>
#include <string>

namespace quil::tools {

// For the helper's run only: a registry in a temporary folder (QUILMET_REGISTRY) in which the
// engine library is registered as Quilmet.QTK, so that a tool's start-up finds the suite
// installed and shows no message. The user's own registry is not touched.
class EngineRegisteredForThisRun {
public:
  explicit EngineRegisteredForThisRun(const std::string &engineLibrary);

private:
  QTemporaryDir registry_;
};

// The mode of a helper run as "tool <picture.png> [mode]": the mode named, or the first of modes
// when none is; "" after a usage line on standard error when the arguments are not one of those.
std::string PictureMode(int argc, char **argv, const char *tool,
                        std::initializer_list<const char *> modes);

// Time for the window manager to frame and draw the windows.
inline constexpr int SettleMilliseconds = 1000;

// Runs the event loop for SettleMilliseconds.
void Settle();

// Saves the screen around every visible top-level window, frames included, as PNG.
bool SaveScreen(const char *file);

} // namespace quil::tools
