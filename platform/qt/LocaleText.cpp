#include "LocaleText.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace quil::platform {

std::string LocaleDateTimeText(const LocalTime &time) {
  const QLocale locale = QLocale::system();
  const QString text =
      locale.toString(QDate(time.year, time.month, time.day), QLocale::ShortFormat) +
      QLatin1Char(' ') +
      locale.toString(QTime(time.hour, time.minute, time.second), QLocale::LongFormat);
  return text.toStdString();
}

} // namespace quil::platform
