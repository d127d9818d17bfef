// The digest tool's window: file digest, text digest and the comparison with a typed digest.
#pragma once

#include "Dialogs.h"

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;

namespace quil::platform {
class MultiLineTextBox;
class TextBox;
} // namespace quil::platform

namespace quil::digest {

class Form1 : public QWidget {
  Q_OBJECT
  // First, so that the members below hold the facade as this window's.
  platform::WindowDialogs dialogs_;

public:
  // programFolder: where the icon and the picture are (its sys) and where the file dialog starts.
  Form1(platform::Dialogs &dialogs, std::string programFolder, QWidget *parent = nullptr);

  // The start-up; commandLine is read only when the engine is missing.
  void Form_Load(const std::string &commandLine);

  void Command1_Click(); // file digest
  void Command3_Click(); // compare
  void Command4_Click(); // text digest
  void Text3_Change();   // the compare button's enabling rule

  platform::FileOpenDialog CommonDialog1;

private:
  void LayOutControls();

  const std::string programFolder_;
  platform::MultiLineTextBox *Text5; // banner
  QLabel *Image1;
  platform::TextBox *Text1; // file name
  QPushButton *Command1;
  platform::TextBox *Text2; // digest
  platform::TextBox *Text3; // expected digest
  QPushButton *Command3;
  platform::MultiLineTextBox *Text4; // input text, and the verdict
  QPushButton *Command4;
};

} // namespace quil::digest
