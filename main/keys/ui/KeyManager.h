// The key manager window (Form3): a modeless window that makes, checks and
// re-protects keys, saves their remarks and fills their identity blocks. Its commands are the units
// of main/keys, driven through KeyManagerWindow; this class lays the window out and wires its
// controls.
#pragma once

#include "Dialogs.h"
#include "KeyManagerWindow.h"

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

// Text8: in entry mode a one-line box that shows one "*" per typed character, its prompt shown
// as a readable cue while the box holds the prompt (Text() then gives the prompt, so an untouched
// box is refused); in view mode the multi-line remarks editor with a scroll bar.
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

class Form3 : public QWidget, public KeyManagerWindow {
  Q_OBJECT
  // First, so that the members below hold the facade as this window's.
  platform::WindowDialogs dialogs_;

public:
  // unloaded runs when the window is closed (it shows the main window again).
  Form3(platform::Dialogs &dialogs, std::string programFolder, std::function<void()> unloaded,
        QWidget *parent = nullptr);

  // The load: lays out, fills and shows the window, then runs the
  // engine self-test.
  void Form_Load();

  // KeyManagerWindow.
  std::string Text(form3::Box box) const override;
  void SetText(form3::Box box, const std::string &text) override;
  bool Enabled(form3::Button button) const override;
  void Enable(form3::Button button, bool enabled) override;
  int ListNumber(form3::List list) const override;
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
  void SelectNumber(form3::List list, int number);
  bool InEntryMode() const { return entryMode_; }

  platform::IntervalTimer &Timer1() { return *Timer1_; }
  platform::FileOpenDialog CommonDialog1;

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
  void DateFixUp(form3::List yearList);
  void Command1Click();
  void Command2Click();
  void Command3Click();
  void Command4Click();
  void Command5Click();
  void Command6Click();
  void Timer1Tick();
  QWidget &BoxWidget(form3::Box box) const;

  const std::string programFolder_;
  std::function<void()> unloaded_;
  bool entryMode_ = true;
  QPushButton *Command[6];
  platform::TextBox *LineText[7]; // Text1 to Text5 and Text7 (index 5 unused: Text6 below)
  platform::MultiLineTextBox *Text6;
  PasswordRemarksBox *Text8;
  platform::MultiLineTextBox *Text9;
  QLabel *Label1;
  QLabel *Label2;
  QComboBox *Combo[6];
  QRadioButton *Option[3];
  QFrame *Line1;
  QLabel *Image1;
  platform::IntervalTimer *Timer1_;
  int commandsRunning_ = 0;
  // The button that had the focus when a command disabled it; the window holds the focus until
  // the button is enabled again.
  QPushButton *focusHeldFor_ = nullptr;
};

// What Command7 of the main window shows once it has hidden mainWindow: a freshly loaded key
// manager, modeless; closing it shows mainWindow again. The window deletes itself when closed.
Form3 &OpenKeyManager(QWidget &mainWindow, platform::Dialogs &dialogs);

} // namespace quil::keys
