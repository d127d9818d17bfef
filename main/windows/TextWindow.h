// The text window: four operation buttons over an input box and an output box, a paste button
// beside the one and a copy button beside the other, the banner, the decoration picture and the
// pool timer. Opened by the main window, which it shows again when it closes.
#pragma once

#include "Dialogs.h"
#include "TextOperations.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace quil::platform {
class IntervalTimer;
class LongTextBox;
class MultiLineTextBox;
} // namespace quil::platform

namespace quil::windows {

struct TextWindowLinks {
  std::function<void(QWidget &owner)> ShowPasswordPrompt = {}; // writes EnteredPassword on OK
  std::function<void()> ShowMainWindow = {};                   // when the window closes
};

class TextWindow : public QWidget, public TextOperationWindow {
  Q_OBJECT
  // First, so that the members below hold the facade as this window's.
  platform::WindowDialogs dialogs_;

public:
  TextWindow(platform::Dialogs &dialogs, TextWindowLinks links, QWidget *parent = nullptr);

  // The load handler: shows the window centred with its texts, then runs the engine self-test,
  // whose failure disables the six buttons.
  void Form_Load();

  std::string InputText() override;
  void SetOutputText(const std::string &text) override;
  void ShowPasswordPrompt() override;
  platform::FileOpenDialog &FileDialog() override { return CommonDialog1; }
  // The busy cursor over the program's windows; shown at once, before the work that follows.
  void ShowBusy(bool busy) override;

  void Command5Click(); // paste
  void Command6Click(); // copy
  void Timer1Tick();    // the pool timer
  platform::IntervalTimer &Timer1() { return *Timer1_; }

  platform::FileOpenDialog CommonDialog1;
  // Command1 to Command4.
  TextOperations Operations;

protected:
  // The unload: the main window is shown again. Refused while an operation runs, which would
  // otherwise go on in a window that is gone.
  void closeEvent(QCloseEvent *event) override;

private:
  void LayOut();
  void SetTexts();
  void DisableButtons();

  TextWindowLinks links_;
  QPushButton *Command[6];
  platform::MultiLineTextBox *Text5;
  platform::LongTextBox *Text1;
  platform::LongTextBox *Text2;
  QLabel *Image1;
  platform::IntervalTimer *Timer1_;
};

} // namespace quil::windows
