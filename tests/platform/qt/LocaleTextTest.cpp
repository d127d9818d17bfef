/*
 * Checks the text one local time takes in three locales: each locale's short date, then its long
 * time with seconds, and no time zone.
 */
#include "LocaleText.h"

#include <gtest/gtest.h>

namespace quil::platform {
namespace {

TEST(LocaleDateTimeText, ShortDateAndLongTimeWithoutTheTimeZone) {
  // The 500 milliseconds appear in none of the expected texts.
  const LocalTime time{2014, 6, 14, 10, 20, 30, 500};
  struct Case {
    const char *locale;
    const char *text;
  } cases[] = {
      {"zh_CN", "2014/6/14 10:20:30"},
      {"en_US", "6/14/14 10:20:30 AM"},
      {"de_DE", "14.06.14 10:20:30"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LocaleDateTimeText(time, QLocale(QString::fromLatin1(c.locale))), c.text) << c.locale;
}

} // namespace
} // namespace quil::platform
