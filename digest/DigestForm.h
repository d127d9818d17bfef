// The digest tool's window: file digest, text digest and the comparison with a typed digest.
#pragma once

#include "qt/Dialogs.h"

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;

namespace quil::platform {
class MultiLineTextBox;
class TextBox;
} // namespace quil::platform

namespace quil::digest {

class DigestForm : public QWidget {
  Q_OBJECT
  // First, so that the members below hold the facade as this window's.
  platform::WindowDialogs dialogs_;

public:
  // programFolder: where the icon and the picture are (its sys) and where the file dialog starts.
  DigestForm(platform::WindowOwnedDialogs &dialogs, std::string programFolder,
             QWidget *parent = nullptr);

  // The start-up; commandLine is read only when the engine is missing.
  void Open(const std::string &commandLine);

  void DigestFile();
  void Compare();
  void DigestText();
  // The compare button's enabling rule, run when the expected digest's text changes.
  void ExpectedDigestChanged();

  platform::FileOpenDialog FileDialog;

private:
  void LayOutControls();

  const std::string programFolder_;
  platform::MultiLineTextBox *banner_;
  QLabel *picture_;
  platform::TextBox *fileName_;
  QPushButton *fileDigestButton_;
  platform::TextBox *digest_;
  platform::TextBox *expectedDigest_;
  QPushButton *compareButton_;
  platform::MultiLineTextBox *input_; // the text to digest, and the verdict
  QPushButton *textDigestButton_;
};

} // namespace quil::digest
