// The key manager window (KeyManagerForm) as its commands see it: the controls they read and
// change, the two modes, the loaded key path, the file dialog and the boxes. Plain C++: the Qt
// window in keys/ui implements it, and the commands (key check, password change, work-key
// assignment, letter loading, GenerateButton's jobs) are units of their own that drive it.
#pragma once

#include "Failures.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quil::keys {

// The controls by their form names.
namespace manager {
enum Box : int {
  UserNameBox = 1,
  OtherInfo1Box,
  OtherInfo2Box,
  OtherInfo3Box,
  OtherInfo4Box,
  ResultsBox,
  PhotoDigestBox,
  PasswordOrRemarksBox,
  BannerBox
};
enum Button : int {
  MakeKeyButton = 1,
  CheckKeyButton,
  ChangePasswordButton,
  AssignWorkKeyButton,
  LoadLetterButton,
  GenerateButton
};
enum List : int {
  BirthYearList = 1,
  BirthMonthList,
  BirthDayList,
  ValidYearList,
  ValidMonthList,
  ValidDayList
};
} // namespace manager

// Texts of the window and of its commands' boxes.
namespace KeyManagerTexts {
inline constexpr const char *Title = "Quilmet";
inline constexpr const char *Caption = "Quilmet             密钥管理器          征求意见版";
inline constexpr const char *UserNamePrompt = "请输入用户名（必选项，不得含有怪异字符）";
inline constexpr const char *OtherInfoPrompt = "请输入用户的其他信息（可选项，非必需）";
inline constexpr const char *PhotoDigestPrompt = "请输入身份证件相片文件的MD5（可选项，非必需）";
inline constexpr const char *PasswordPrompt = "请输入密钥保护口令（必选项，不得为空）";
inline constexpr const char *GenerateCaption = "开　始　生　成　密　钥";
inline constexpr const char *SaveRemarksCaption = "修  改  密  钥  备  注";
inline constexpr const char *ResultsPlaceholder = "此处显示密钥检查的结果";
inline constexpr const char *RemarksPlaceholder =
    "你可以在此处对密钥进行批注，不影响密钥的指纹与使用。";
inline constexpr const char *BirthLabel = "出生日期";
inline constexpr const char *ValidUntilLabel = "有效期到";
inline constexpr const char *KeyFilter = "*.KEY|*.KEY";
} // namespace KeyManagerTexts

// The prompt text the window puts into box (UserNameBox to PasswordOrRemarksBox).
const char *PromptOf(manager::Box box);

// The date fix-up of one date picker: the day to select instead of day, or nothing.
// The leap rule is divisibility by 4 alone.
std::optional<int> FixedDay(int year, int month, int day);

class KeyManagerWindow {
public:
  // The text of a box, line breaks as CR LF. PasswordOrRemarksBox in entry mode gives the password
  // as typed, or its prompt while the box holds the prompt.
  virtual std::string Text(manager::Box box) const = 0;
  virtual void SetText(manager::Box box, const std::string &text) = 0;
  virtual bool Enabled(manager::Button button) const = 0;
  virtual void Enable(manager::Button button, bool enabled) = 0;
  // The number the list's selection shows; 0 without a selection.
  virtual int ListNumber(manager::List list) const = 0;
  // HolderKind of the selected option: 1 the male option "男", 2 the female option "女", 3 the
  // group option "团体".
  virtual int HolderKind() const = 0;
  // Entry mode's layout (boxes, the generate button, lists and options with their defaults),
  // without the texts of the boxes.
  virtual void ShowEntryMode() = 0;
  // View mode (the key check's second step): layout, captions and the two placeholder texts.
  virtual void ShowViewMode() = 0;
  // The window's file-open dialog with no preset name, in initDir, with filter and title; the
  // chosen path, or "" when cancelled.
  virtual std::string ShowOpen(const std::string &initDir, const std::string &filter,
                               const std::string &title) = 0;
  // A message box: the text, an OK button, no icon, the title "Quilmet".
  virtual void Message(const std::string &text) = 0;
  // A modal input box with the prompt, one entry field showing "*" for each character, OK and
  // Cancel, and the program's title; "" when cancelled.
  virtual std::string MaskedInputBox(const std::string &prompt) = 0;
  // The password prompt, modal; only its OK writes EnteredPassword of the shared state.
  virtual void ShowPasswordPrompt() = 0;

  // The full path of the key file that the last key check showed; empty at load.
  std::string LoadedKeyPath;
  // True while a key generation of this window runs (GenerateButton does nothing then).
  bool KeyGenerationRunning = false;

protected:
  ~KeyManagerWindow() = default;
};

// Tells the failure being handled (inside a catch) in a message box titled "Quilmet": a file that
// cannot be read or written with its path and the reason, anything else as a failed operation.
void TellFailure(KeyManagerWindow &window);

// Switch to entry mode (MakeKeyButton).
void RunEntryModeSwitch(KeyManagerWindow &window);

} // namespace quil::keys
