// The folder of the running program, where its sys/ is.
#pragma once

#include "RunningProgram.h"

namespace quil::tools {

// The folder of the running executable (never the working directory); "." when it cannot be
// told.
using platform::ProgramFolder;

} // namespace quil::tools
