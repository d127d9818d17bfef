// Pictures of the suite's windows for the README, taken on an X display with a window manager
// (for example under Xvfb with openbox), whose frames are what a user sees.
#pragma once

namespace quil::tools {

// Time for the window manager to frame and draw the windows.
inline constexpr int SettleMilliseconds = 1000;

// Runs the event loop for SettleMilliseconds.
void Settle();

// Saves the screen around every visible top-level window, frames included, as PNG.
bool SaveScreen(const char *file);

} // namespace quil::tools
