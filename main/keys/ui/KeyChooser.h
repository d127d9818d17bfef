// The key chooser: a modal window in which the user picks the recipient's key, by a keyword
// search over the keys of the key folder or with the file dialog.
#pragma once

#include "qt/Dialogs.h"

#include "Window.h"

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QLineEdit;
class QPushButton;

namespace quil::platform {
class MultiLineTextBox;
class TextBox;
} // namespace quil::platform

namespace quil::keys {

// Only OK with a selected key writes chosenKeyPath (the key's full path); the close box writes
// nothing.
class KeyChooserForm : public platform::ModalWindow {
  Q_OBJECT
  // First, so that the file dialog below is owned by this window.
  platform::WindowDialogs dialogs_;

public:
  KeyChooserForm(std::string &chosenKeyPath, const std::string &programFolder,
                 platform::WindowOwnedDialogs &dialogs, QWidget *parent = nullptr);

  platform::FileOpenDialog FileDialog;

protected:
private:
  void LayOut();
  void Load();
  void ClearDetails();
  void Search();
  void ShowMatch(int row);
  void Browse();
  void Confirm();

  std::string &chosenKeyPath_;
  const std::string programFolder_;
  const std::string prefix_;
  std::string selectedKeyPath_;
  std::vector<std::string> keyPaths_;    // the path list
  std::vector<std::string> searchLines_; // the search lines, at the same indexes
  platform::TextBox *keyword_;
  QListWidget *matches_;
  QLineEdit *pickedName_;
  QPushButton *browse_;
  platform::MultiLineTextBox *details_;
  QPushButton *ok_;
};

// Shows a freshly loaded chooser modally and returns once it has closed. The caller empties
// chosenKeyPath before, and copies and empties it right after.
void ShowKeyChooser(std::string &chosenKeyPath, const std::string &programFolder,
                    platform::WindowOwnedDialogs &dialogs, QWidget *parent = nullptr);

} // namespace quil::keys
