// The platform's conversion of a local date and time to text, in the user's locale.
#pragma once

#include "Clock.h"

#include <QLocale>
#include <string>

namespace quil::platform {

// The locale's short date, one blank, its long time without a time zone (a desktop clock's long
// time): "2014/6/14 10:20:30" in zh_CN. The first form uses QLocale::system().
std::string LocaleDateTimeText(const LocalTime &time);
std::string LocaleDateTimeText(const LocalTime &time, const QLocale &locale);

} // namespace quil::platform
