// The password prompt: a small modal window that hands the typed password back to its caller.
#pragma once

#include "Window.h"

#include <QDialog>
#include <string>

class QPushButton;

namespace quil::platform {
class TextBox;
}

namespace quil::keys {

// The password prompt window. Only its OK writes enteredPassword; closing it with the close box
// writes nothing. It neither checks nor remembers the password.
class PasswordPromptForm : public platform::ModalWindow {
  Q_OBJECT
public:
  PasswordPromptForm(std::string &enteredPassword, const std::string &programFolder,
                     QWidget *parent = nullptr);

protected:
private:
  void LayOut();
  void Load(const std::string &programFolder);
  void Confirm();

  std::string &enteredPassword_;
  platform::TextBox *password_;
  QPushButton *ok_;
};

// Shows a fresh prompt modally and returns once it has closed. The caller empties
// enteredPassword before, and copies and empties it right after.
void ShowPasswordPrompt(std::string &enteredPassword, const std::string &programFolder,
                        QWidget *parent = nullptr);

} // namespace quil::keys
