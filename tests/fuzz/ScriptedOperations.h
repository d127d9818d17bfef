// The main window's file operations and the text window's operations as the fuzz targets run
// them, in the world's keys and with no window: the file dialog answers a key's filter with the
// work key and any other with the target's input, the password prompt enters the work key's
// password, and message boxes are swallowed.
#pragma once

#include "FileOperations.h"
#include "ScriptedFileWindow.h"
#include "TextOperations.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quil::fuzz {

// The operations' boxes and dialogs; the world they run in is made with them.
class TargetDialogs final : public platform::Dialogs {
public:
  explicit TargetDialogs(std::string input) : input_(std::move(input)) { TheWorld(); }

  using Dialogs::ShowMessage;
  void ShowMessage(const platform::MessageBoxRequest &) override {}
  std::string InputBox(const std::string &, const std::string &, bool) override { return {}; }
  std::string ChooseFileToOpen(const platform::FileOpenRequest &request) override;

private:
  std::string input_;
};

// The input file of one run and the files the operations write beside it, in a folder of the
// process's own: the input is written when it is made, and the folder is emptied when it ends.
class OperationInput {
public:
  OperationInput(const std::string &name, const std::uint8_t *data, std::size_t size);
  ~OperationInput();
  OperationInput(const OperationInput &) = delete;
  OperationInput &operator=(const OperationInput &) = delete;

  const std::string &Path() const { return path_; }
  // Writes bytes as the named file beside the input.
  void PutBeside(const std::string &name, std::span<const std::uint8_t> bytes) const;

private:
  std::string path_;
};

// The six file operations, their file dialog answering with the input file at path.
struct ScriptedFileOperations {
  explicit ScriptedFileOperations(const std::string &path) : dialogs(path) {}
  TargetDialogs dialogs;
  ScriptedFileWindow window{dialogs};
  windows::FileOperations operations{window, dialogs};
};

// The text window as the text operations drive it: its input box holds the given text, and the
// password prompt enters the work key's password.
class ScriptedTextWindow final : public windows::TextOperationWindow {
public:
  ScriptedTextWindow(platform::Dialogs &dialogs, std::string_view text)
      : text_(text), dialog_(dialogs) {}
  std::string InputText() override { return std::string(text_); }
  void SetOutputText(const std::string &) override {}
  void ShowPasswordPrompt() override { keys::Shared().EnteredPassword = World::WorkPassword; }
  platform::FileOpenDialog &FileDialog() override { return dialog_; }
  void ShowBusy(bool) override {}

private:
  std::string_view text_;
  platform::FileOpenDialog dialog_;
};

// The four text operations on the given text in the input box.
struct ScriptedTextOperations {
  explicit ScriptedTextOperations(std::string_view text) : window(dialogs, text) {}
  TargetDialogs dialogs{""};
  ScriptedTextWindow window;
  windows::TextOperations operations{window, dialogs};
};

} // namespace quil::fuzz
