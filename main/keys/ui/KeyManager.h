// The key manager window (KeyManagerForm): a modeless window that makes, checks and
// re-protects keys, saves their remarks and fills their identity blocks. Its commands are the units
// of main/keys, driven through KeyManagerWindow; this class lays the window out and wires its
// controls.
#pragma once

#include "KeyManagerWindow.h"
#include "qt/Dialogs.h"

#include <QWidget>
#include <functional>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedLayout;

namespace quil::platform {
class IntervalTimer;
class MultiLineTextBox;
class TextBox;
} // namespace quil::platform

namespace quil::keys {

// passwordRemarks_: in entry mode a one-line box that shows one "*" per typed character, its prompt
// shown as a readable cue while the box holds the prompt (Text() then gives the prompt, so an
// untouched box is refused); in view mode the multi-line remarks editor with a scroll bar.
class PasswordRemarksBox : public QWidget {
  Q_OBJECT
public:
  PasswordRemarksBox(std::string prompt, QWidget *parent = nullptr);

  // Entry mode (masked) or view mode; the text is carried over.
  void SetMasked(bool masked);
  bool Masked() const { return masked_; }
  std::string Text() const;
  void SetText(const std::string &text);
  // True while the masked box holds its prompt, shown as the cue.
  bool HoldsPrompt() const { return masked_ && holdsPrompt_; }

  platform::TextBox &PasswordBox() { return *password_; }
  platform::MultiLineTextBox &RemarksBox() { return *remarks_; }

private:
  const std::string prompt_;
  platform::TextBox *password_;
  platform::MultiLineTextBox *remarks_;
  QStackedLayout *pages_;
  bool masked_ = true;
  bool holdsPrompt_ = false;
};

// Object names of the controls, by role, in the order of the manager:: enums.
inline constexpr const char *KeyManagerBoxNames[9] = {
    "userName", "otherInfo1",  "otherInfo2",        "otherInfo3", "otherInfo4",
    "results",  "photoDigest", "passwordOrRemarks", "banner"};
inline constexpr const char *KeyManagerButtonNames[6] = {
    "makeKey", "checkKey", "changePassword", "assignWorkKey", "loadLetter", "generate"};
inline constexpr const char *KeyManagerListNames[6] = {"birthYear", "birthMonth", "birthDay",
                                                       "validYear", "validMonth", "validDay"};
inline constexpr const char *KeyManagerOptionNames[3] = {"male", "female", "group"};

class KeyManagerForm : public QWidget, public KeyManagerWindow {
  Q_OBJECT
  // First, so that the members below hold the facade as this window's.
  platform::WindowDialogs dialogs_;

public:
  // closed runs when the window is closed (it shows the main window again).
  KeyManagerForm(platform::WindowOwnedDialogs &dialogs, std::string programFolder,
                 std::function<void()> closed, QWidget *parent = nullptr);

  // Lays out, fills and shows the window, then runs the
  // engine self-test.
  void Open();

  // KeyManagerWindow.
  std::string Text(manager::Box box) const override;
  void SetText(manager::Box box, const std::string &text) override;
  bool Enabled(manager::Button button) const override;
  void Enable(manager::Button button, bool enabled) override;
  int ListNumber(manager::List list) const override;
  int HolderKind() const override;
  void ShowEntryMode() override;
  void ShowViewMode() override;
  std::string ShowOpen(const std::string &initDir, const std::string &filter,
                       const std::string &title) override;
  void Message(const std::string &text) override;
  std::string MaskedInputBox(const std::string &prompt) override;
  void ShowPasswordPrompt() override;

  // Selects the item showing number in the list (runs the date fix-up); nothing when there is no
  // such item.
  void SelectNumber(manager::List list, int number);
  bool InEntryMode() const { return entryMode_; }

  platform::IntervalTimer &PoolTimer() { return *poolTimer_; }
  platform::FileOpenDialog FileDialog;

protected:
  // The unload: the main window is shown again. Refused while a command runs: its engine calls,
  // passes and dialogs let window events run, and it would go on in a window that is gone.
  void closeEvent(QCloseEvent *event) override;

private:
  // Runs one of the window's commands (or the pool timer's stir), counted as running so that a
  // close meanwhile is refused.
  void RunCommand(void (*command)(KeyManagerWindow &));
  void LayOut();
  void LayOutButtonRow();
  void FillLists();
  void SelectDefaultDates();
  void DateFixUp(manager::List yearList);
  void MakeKeyClick();
  void CheckKeyClick();
  void ChangePasswordClick();
  void AssignWorkKeyClick();
  void LoadLetterClick();
  void GenerateClick();
  void PoolTimerTick();
  QWidget &BoxWidget(manager::Box box) const;

  const std::string programFolder_;
  std::function<void()> closed_;
  bool entryMode_ = true;
  QPushButton *buttons_[6];
  platform::TextBox *lineBoxes_[7]; // UserNameBox to OtherInfo4Box and PhotoDigestBox (index 5
                                    // unused: results_ below)
  platform::MultiLineTextBox *results_;
  PasswordRemarksBox *passwordRemarks_;
  platform::MultiLineTextBox *banner_;
  QLabel *birthLabel_;
  QLabel *validUntilLabel_;
  QComboBox *dateLists_[6];
  QRadioButton *holderKinds_[3];
  QFrame *rule_;
  QLabel *picture_;
  platform::IntervalTimer *poolTimer_;
  int commandsRunning_ = 0;
  // The button that had the focus when a command disabled it; the window holds the focus until
  // the button is enabled again.
  QPushButton *focusHeldFor_ = nullptr;
};

// What the main window's key manager button shows once it has hidden mainWindow: a freshly loaded
// key manager, modeless; closing it shows mainWindow again. The window deletes itself when closed.
KeyManagerForm &OpenKeyManager(QWidget &mainWindow, platform::WindowOwnedDialogs &dialogs);

} // namespace quil::keys
