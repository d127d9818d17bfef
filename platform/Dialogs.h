// The Dialogs facade: message boxes, input boxes and the file-open dialog, as the operations and
// windows of the suite ask for them. Plain C++: the window layer (qt/Dialogs.h) shows them with Qt;
// tests and fuzz targets answer them from a script.
#pragma once

#include "Hooks.h"

#include <string>
#include <string_view>
#include <vector>

namespace quil::platform {

struct FileOpenRequest {
  std::string FileName; // shown as the preset name when not empty
  std::string InitDir;
  std::string Filter; // "description|pattern", pairs joined by "|"; patterns joined by ";"
  std::string DialogTitle;
};

class Dialogs {
public:
  virtual ~Dialogs() = default;

  // A message box with an OK button; returns once it is closed.
  virtual void ShowMessage(const MessageBoxRequest &box) = 0;

  // An input box; the text as typed, or "" when it is cancelled. A masked box shows "*".
  virtual std::string InputBox(const std::string &prompt, const std::string &title,
                               bool masked) = 0;

  // The file-open dialog; the chosen path, or "" when it is cancelled. A typed name of a file
  // that does not exist is accepted and comes back too.
  virtual std::string ChooseFileToOpen(const FileOpenRequest &request) = 0;

  void ShowMessage(std::string_view text, std::string_view title, BoxIcon icon = BoxIcon::None);
};

// A window's file-open dialog control: set the properties, call ShowOpen, read FileName.
class FileOpenDialog {
public:
  explicit FileOpenDialog(Dialogs &dialogs) : dialogs_(&dialogs) {}

  std::string FileName;
  std::string InitDir;
  std::string Filter;
  std::string DialogTitle;

  // FileName becomes the chosen path, or "" when the user cancels.
  void ShowOpen();

  // ShowOpen with the file name cleared and the given folder, filter and title; returns the
  // chosen path, or "" when the user cancels.
  std::string Open(const std::string &initDir, const std::string &filter, const std::string &title);

private:
  Dialogs *dialogs_;
};

struct FilterEntry {
  std::string description;
  std::string pattern;
  bool operator==(const FilterEntry &) const = default;
};

// "a|*.x|b|*.y;*.z" gives {a, *.x}, {b, *.y;*.z}; a description without a pattern is dropped.
std::vector<FilterEntry> ParseFilter(std::string_view filter);

} // namespace quil::platform
