/*
 * Builds the stamp from the locale's text of local time, replacing separators with '-' and
 * trimming blanks.
 */
#include "DateTimeStamp.h"

#include "Clock.h"
#include "KeyFile.h"

#include <algorithm>

namespace quil::keys {

std::string DateTimeStamp() {
  std::string text = platform::DateTimeText(platform::LocalNow());
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == ':' || c == '/' || c == '\\'; }, '-');
  return TrimBlanks(text);
}

} // namespace quil::keys
