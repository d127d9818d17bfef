// The text window: four operation buttons over an input box and an output box, a paste button
// beside the one and a copy button beside the other, the banner, the decoration picture and the
// pool timer. Opened by the main window, which it shows again when it closes.
#pragma once

#include "TextOperations.h"
#include "qt/Dialogs.h"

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

// The object names of the six buttons: the four operations, then paste and copy.
inline constexpr const char *TextWindowButtonNames[6] = {"textEncrypt", "textDecrypt", "textSign",
                                                         "textVerify",  "paste",       "copy"};

struct TextWindowLinks {
  std::function<void(QWidget &owner)> ShowPasswordPrompt = {}; // writes EnteredPassword on OK
  std::function<void()> ShowMainWindow = {};                   // when the window closes
};

class TextWindow : public QWidget, public TextOperationWindow {
  Q_OBJECT
  // First, so that the members below hold the facade as this window's.
  platform::WindowDialogs dialogs_;
  platform::FileOpenDialog fileDialog_;

public:
  TextWindow(platform::WindowOwnedDialogs &dialogs, TextWindowLinks links,
             QWidget *parent = nullptr);

  // Shows the window centred with its texts, then runs the engine self-test,
  // whose failure disables the six buttons.
  void Open();

  std::string InputText() override;
  void SetOutputText(const std::string &text) override;
  void ShowPasswordPrompt() override;
  platform::FileOpenDialog &FileDialog() override { return fileDialog_; }
  // The busy cursor over the program's windows; shown at once, before the work that follows.
  void ShowBusy(bool busy) override;

  void Paste(); // the clipboard's text into the input box
  void Copy();  // the output box's text onto the clipboard
  void PoolTimerTick();
  platform::IntervalTimer &PoolTimer() { return *poolTimer_; }

  // The four text operations behind the first four buttons.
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
  QPushButton *buttons_[6]; // the four operations, paste, copy
  platform::MultiLineTextBox *banner_;
  platform::LongTextBox *input_;
  platform::LongTextBox *output_;
  QLabel *picture_;
  platform::IntervalTimer *poolTimer_;
};

} // namespace quil::windows
