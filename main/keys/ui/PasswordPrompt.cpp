/*
 * Shows a fixed modal window with a masked one-line box and an OK button that is the default
 * button. The constructor lays the window out, then centres, titles and clears it. OK copies the
 * typed text into the caller's string, clears the box and accepts. ShowPasswordPrompt builds the
 * window on the stack and runs exec, so it returns only after the window has closed.
 */
#include "PasswordPrompt.h"

#include "Controls.h"
#include "Twips.h"
#include "Window.h"

#include <QPushButton>

namespace quil::keys {

PasswordPromptForm::PasswordPromptForm(std::string &enteredPassword,
                                       const std::string &programFolder, QWidget *parent)
    : platform::ModalWindow(parent), enteredPassword_(enteredPassword),
      password_(new platform::TextBox(this)), ok_(new QPushButton(this)) {
  LayOut();
  Load(programFolder);
  connect(ok_, &QPushButton::clicked, this, &PasswordPromptForm::Confirm);
}

void PasswordPromptForm::LayOut() {
  setObjectName(QStringLiteral("PasswordPromptForm"));
  platform::SetUpFixedWindow(*this);
  platform::SetClientSizeTwips(*this, 4320, 630);
  password_->setObjectName(QStringLiteral("password"));
  platform::PlaceControl(*password_, {120, 120, 3015, 375});
  ok_->setObjectName(QStringLiteral("ok"));
  platform::PlaceControl(*ok_, {3240, 120, 975, 375});
  ok_->setText(QStringLiteral("O K"));
  // Enter in the box presses OK.
  ok_->setDefault(true);
}

void PasswordPromptForm::Load(const std::string &programFolder) {
  platform::CentreOnScreen(*this);
  platform::SetWindowIconFromProgramFolder(*this, programFolder);
  setWindowTitle(QStringLiteral("请输入密钥保护口令（必选项，不得为空）"));
  password_->clear();
  platform::SetPasswordMask(*password_);
}

void PasswordPromptForm::Confirm() {
  enteredPassword_ = password_->text().toStdString();
  // The box is emptied right after its text is copied out, so it no longer holds the password.
  password_->clear();
  accept();
}

void ShowPasswordPrompt(std::string &enteredPassword, const std::string &programFolder,
                        QWidget *parent) {
  PasswordPromptForm prompt(enteredPassword, programFolder, parent);
  prompt.exec();
}

} // namespace quil::keys
