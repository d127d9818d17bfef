// The window layer's Dialogs: Qt's message boxes, input boxes and file dialog, each owned by the
// window that asked for it. Programs use QtDialogs; tests use a scripted double that answers from
// a queue.
#pragma once

#include "../Dialogs.h"

#include <QStringList>

class QWidget;

namespace quil::platform {

// Dialogs that know which window asks for the box or dialog now being shown: that window owns it.
// Windows ask through WindowDialogs, which sets it.
class WindowOwnedDialogs : public Dialogs {
public:
  // The window that asked; nullptr when no window said so (the engine's boxes, which come through
  // the hook).
  QWidget *AskingWindow() const { return askingWindow_; }

private:
  friend class WindowDialogs;
  QWidget *askingWindow_ = nullptr;
};

// The facade as one window holds it: every box and dialog asked for through it is owned by that
// window, or by a window that asked through it in turn. A box over its window is centred on it,
// keeps the user from the window until it is closed, and never counts as the program's last
// window: closing it cannot end the program while the window is open.
class WindowDialogs final : public WindowOwnedDialogs {
public:
  WindowDialogs(WindowOwnedDialogs &dialogs, QWidget &window)
      : dialogs_(dialogs), window_(window) {}

  using Dialogs::ShowMessage;
  void ShowMessage(const MessageBoxRequest &box) override;
  std::string InputBox(const std::string &prompt, const std::string &title, bool masked) override;
  std::string ChooseFileToOpen(const FileOpenRequest &request) override;

private:
  // Runs show with this window (or the one that asked through it) as the asking window of the
  // facade underneath.
  template <class Show> auto Asking(Show show);

  WindowOwnedDialogs &dialogs_;
  QWidget &window_;
};

// The same filter as Qt name filters: "a (*.x)", "b (*.y *.z)". The pattern "*.*" becomes "*",
// every file, as it is meant.
QStringList QtNameFilters(std::string_view filter);

// The window that owns a box: the asking window while it is on screen; otherwise the window the
// user works in (an open modal dialog first); nullptr when no window of the program is on screen.
QWidget *BoxOwner(QWidget *askingWindow);

// Qt's message boxes, input boxes and file dialog, each owned by BoxOwner(AskingWindow()).
class QtDialogs : public WindowOwnedDialogs {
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
