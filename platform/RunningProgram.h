// The folder of the running program, where its sys/ is: the folder of the executable, never the
// working directory.
#pragma once

#include <string>

namespace quil::platform {

// The running executable's folder (read from /proc/self/exe); "." when it cannot be told.
std::string ProgramFolder();

} // namespace quil::platform
