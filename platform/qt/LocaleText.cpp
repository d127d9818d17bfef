#include "LocaleText.h"

#include <QDate>
#include <QTime>

namespace quil::platform {
namespace {

// The locale's long time format less its time-zone fields ("t"), which are left out of quoted
// literal text.
QString LongTimeWithoutZone(const QLocale &locale) {
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString kept;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == QLatin1Char('\''))
      quoted = !quoted;
    if (quoted || c != QLatin1Char('t'))
      kept += c;
  }
  return kept.simplified();
}

} // namespace

std::string LocaleDateTimeText(const LocalTime &time) {
  return LocaleDateTimeText(time, QLocale::system());
}

std::string LocaleDateTimeText(const LocalTime &time, const QLocale &locale) {
  const QString text =
      locale.toString(QDate(time.year, time.month, time.day), QLocale::ShortFormat) +
      QLatin1Char(' ') +
      locale.toString(QTime(time.hour, time.minute, time.second), LongTimeWithoutZone(locale));
  return text.toStdString();
}

} // namespace quil::platform
