// The date-time stamp that names an output when its default name is taken: the file
// operations and key generation use the same stamp.
#pragma once

#include <string>

namespace quil::keys {

// The local date and time as the locale writes it (short date, one blank, long time), with every
// ":", "/" and "\" replaced by "-" and blanks at both ends removed: "2014-6-14 10-20-30".
std::string DateTimeStamp();

} // namespace quil::keys
