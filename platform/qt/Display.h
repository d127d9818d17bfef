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

// True when one of the chosen platforms can show windows: xcb when an X server accepts a
// connection, wayland when a compositor's socket does, any other platform (offscreen, vnc, ...)
// as it stands. With none chosen, an X server or a Wayland compositor will do.
bool DisplayReachable(int argc, char **argv);

// The one line a program writes on standard error when it ends for want of a display.
std::string NoDisplayMessage(std::string_view program);

// The first thing each program's main does: without a reachable display it writes that line and
// ends the program with NoDisplayStatus.
inline constexpr int NoDisplayStatus = 1;
void RequireDisplay(std::string_view program, int argc, char **argv);

} // namespace quil::platform
