// The folder of the running program, where its sys/ is.
#pragma once

#include <string>

namespace quil::tools {

// The folder of the running executable (never the working directory); "." when it cannot be
// told.
std::string ProgramFolder();

} // namespace quil::tools
