// The platform's conversion of a local date and time to text, in the user's locale.
#pragma once

#include "Clock.h"

#include <string>

namespace quil::platform {

// The system locale's short date, one blank, its long time (QLocale::system()).
std::string LocaleDateTimeText(const LocalTime &time);

} // namespace quil::platform
