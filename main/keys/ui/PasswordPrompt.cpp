#include "PasswordPrompt.h"

#include "Controls.h"
#include "Twips.h"
#include "Window.h"

#include <QPushButton>

namespace quil::keys {

Form98::Form98(std::string &enteredPassword, const std::string &programFolder, QWidget *parent)
    : platform::ModalWindow(parent), enteredPassword_(enteredPassword),
      Text1(new platform::TextBox(this)), Command1(new QPushButton(this)) {
  LayOut();
  Load(programFolder);
  connect(Command1, &QPushButton::clicked, this, &Form98::Command1Click);
}

void Form98::LayOut() {
  setObjectName(QStringLiteral("Form98"));
  platform::SetUpFixedWindow(*this);
  platform::SetClientSizeTwips(*this, 4320, 630);
  Text1->setObjectName(QStringLiteral("Text1"));
  platform::PlaceControl(*Text1, {120, 120, 3015, 375});
  Command1->setObjectName(QStringLiteral("Command1"));
  platform::PlaceControl(*Command1, {3240, 120, 975, 375});
  Command1->setText(QStringLiteral("O K"));
  // Enter in the box presses OK.
  Command1->setDefault(true);
}

void Form98::Load(const std::string &programFolder) {
  platform::CentreOnScreen(*this);
  platform::SetWindowIconFromProgramFolder(*this, programFolder);
  setWindowTitle(QStringLiteral("请输入密钥保护口令（必选项，不得为空）"));
  Text1->clear();
  platform::SetPasswordMask(*Text1);
}

void Form98::Command1Click() {
  enteredPassword_ = Text1->text().toStdString();
  Text1->clear();
  accept();
}

void ShowPasswordPrompt(std::string &enteredPassword, const std::string &programFolder,
                        QWidget *parent) {
  Form98 prompt(enteredPassword, programFolder, parent);
  prompt.exec();
}

} // namespace quil::keys
