// The Dialogs facade: message boxes, input boxes and the file-open dialog of the suite's windows.
// Programs use QtDialogs; tests use a scripted double that answers from a queue.
#pragma once

#include "Hooks.h"

#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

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

  // The window that asked for the box or dialog now being shown, which owns it; nullptr when no
  // window said so (the engine's boxes, which come through the hook).
  QWidget *AskingWindow() const { return askingWindow_; }

private:
  friend class WindowDialogs;
  QWidget *askingWindow_ = nullptr;
};

// The facade as one window holds it: every box and dialog asked for through it is owned by that
// window, or by a window that asked through it in turn. A box over its window is centred on it,
// keeps the user from the window until it is closed, and never counts as the program's last
// window: closing it cannot end the program while the window is open.
class WindowDialogs final : public Dialogs {
public:
  WindowDialogs(Dialogs &dialogs, QWidget &window) : dialogs_(dialogs), window_(window) {}

  using Dialogs::ShowMessage;
  void ShowMessage(const MessageBoxRequest &box) override;
  std::string InputBox(const std::string &prompt, const std::string &title, bool masked) override;
  std::string ChooseFileToOpen(const FileOpenRequest &request) override;

private:
  // Runs show with this window (or the one that asked through it) as the asking window of the
  // facade underneath.
  template <class Show> auto Asking(Show show);

  Dialogs &dialogs_;
  QWidget &window_;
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

// The same filter as Qt name filters: "a (*.x)", "b (*.y *.z)". The pattern "*.*" becomes "*",
// every file, as it is meant.
QStringList QtNameFilters(std::string_view filter);

// The window that owns a box: the asking window while it is on screen; otherwise the window the
// user works in (an open modal dialog first); nullptr when no window of the program is on screen.
QWidget *BoxOwner(QWidget *askingWindow);

// Qt's message boxes, input boxes and file dialog, each owned by BoxOwner(AskingWindow()).
class QtDialogs : public Dialogs {
public:
  using Dialogs::ShowMessage;
  void ShowMessage(const MessageBoxRequest &box) override;
  std::string InputBox(const std::string &prompt, const std::string &title, bool masked) override;
  std::string ChooseFileToOpen(const FileOpenRequest &request) override;
};

// While alive, the boxes of the engine and the platform go to dialogs, and the message pump of
// long engine work runs pending window events. Restores the previous hooks when it ends.
class WindowHooks {
public:
  explicit WindowHooks(Dialogs &dialogs);
  ~WindowHooks();
  WindowHooks(const WindowHooks &) = delete;
  WindowHooks &operator=(const WindowHooks &) = delete;

private:
  Dialogs *previousDialogs_;
  MessageBoxHook previousBoxHook_;
  PumpHook previousPumpHook_;
};

} // namespace quil::platform
