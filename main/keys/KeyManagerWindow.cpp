#include "KeyManagerWindow.h"

#include "Files.h"
#include "SharedState.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace quil::keys {

const char *PromptOf(manager::Box box) {
  using namespace manager;
  switch (box) {
  case UserNameBox:
    return KeyManagerTexts::UserNamePrompt;
  case OtherInfo1Box:
  case OtherInfo2Box:
  case OtherInfo3Box:
  case OtherInfo4Box:
  case ResultsBox:
    return KeyManagerTexts::OtherInfoPrompt;
  case PhotoDigestBox:
    return KeyManagerTexts::PhotoDigestPrompt;
  case PasswordOrRemarksBox:
    return KeyManagerTexts::PasswordPrompt;
  case BannerBox:
    break;
  }
  return "";
}

std::optional<int> FixedDay(int year, int month, int day) {
  if (day == 29)
    return month == 2 && year % 4 != 0 ? std::optional<int>(28) : std::nullopt;
  if (day == 30)
    return month == 2 ? std::optional<int>(29) : std::nullopt;
  if (day == 31 && (month == 2 || month == 4 || month == 6 || month == 9 || month == 11))
    return 30;
  return std::nullopt;
}

void TellFailure(KeyManagerWindow &window) { window.Message(FailureText()); }

void RunEntryModeSwitch(KeyManagerWindow &window) {
  using namespace manager;
  // Every box gets its prompt text back; whatever the user had typed is lost.
  for (const Box box : {UserNameBox, OtherInfo1Box, OtherInfo2Box, OtherInfo3Box, OtherInfo4Box,
                        ResultsBox, PhotoDigestBox, PasswordOrRemarksBox})
    window.SetText(box, PromptOf(box));
  // The switch shows no message, so a failing stir of the pool is passed over.
  try {
    StirEntropyPool();
  } catch (const std::exception &) {
  }
  window.ShowEntryMode();
  // No key is loaded in entry mode.
  window.LoadedKeyPath.clear();
}

} // namespace quil::keys
