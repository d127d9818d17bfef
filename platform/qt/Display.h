// Whether a program's windows can reach a graphical display, decided before the application
// object exists: Qt ends a program that cannot connect to one with an abort.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quil::platform {

// The window platforms Qt will try, lower case and without their options: the -platform argument
// of the command line, else those listed in QT_QPA_PLATFORM (separated by ";"); empty when neither
// names one and Qt picks its own.
std::vector<std::string> ChosenPlatforms(int argc, char **argv);

// True when one of the chosen platforms can show windows: Qt has its plugin, and for xcb an X
// server accepts a connection and has the screen DISPLAY names, for wayland a compositor's socket
// accepts one; any other platform (offscreen, vnc, ...) as it stands. With none chosen, those Qt
// tries then: wayland when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland", and xcb.
bool DisplayReachable(int argc, char **argv);

// The one line a program writes on standard error when it ends for want of a display.
std::string NoDisplayMessage(std::string_view program);

// The first thing each program's main does: without a reachable display it writes that line and
// ends the program with NoDisplayStatus.
inline constexpr int NoDisplayStatus = 1;
void RequireDisplay(std::string_view program, int argc, char **argv);

} // namespace quil::platform
