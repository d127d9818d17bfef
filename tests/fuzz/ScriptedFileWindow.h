// The main window as the file operations drive it, for the fuzz targets, the seed maker and the
// writer fault tests: the key chooser and the password prompt answer with the world's work key
// and its password; nothing is shown. The file dialog answers through the given dialogs.
#pragma once

#include "FileOperations.h"
#include "FuzzWorld.h"

namespace quil::fuzz {

class ScriptedFileWindow final : public windows::FileOperationWindow {
public:
  explicit ScriptedFileWindow(platform::Dialogs &dialogs) : dialog_(dialogs) {}
  void DisableCommands() override {}
  void EnableCommands() override {}
  void SetWindowHeight(int) override {}
  void ShowProgressFrame() override {}
  void HideProgressFrame() override {}
  void SetProgressWidth(int) override {}
  void SetProgressTimerInterval(int) override {}
  void ShowReport(const std::string &) override {}
  void ShowPasswordPrompt() override { keys::Shared().EnteredPassword = World::WorkPassword; }
  void ShowKeyChooser() override { keys::Shared().ChosenKeyPath = TheWorld().workPath; }
  platform::FileOpenDialog &FileDialog() override { return dialog_; }

private:
  platform::FileOpenDialog dialog_;
};

} // namespace quil::fuzz
