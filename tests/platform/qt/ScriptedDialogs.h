// The Dialogs double of the window tests: answers input boxes and file dialogs from a queue and
// records every box shown.
#pragma once

#include "qt/Dialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quil::test {

struct ShownBox {
  enum class Kind { Message, Input, FileOpen };
  Kind kind = Kind::Message;
  std::string text; // the message, or the input box's prompt
  std::string title;
  platform::BoxIcon icon = platform::BoxIcon::None;
  bool masked = false;
  platform::FileOpenRequest file; // for Kind::FileOpen
  QWidget *owner = nullptr;       // the window that asked for it
};

class ScriptedDialogs : public platform::WindowOwnedDialogs {
public:
  // The next input box or file dialog returns answer ("" plays cancel). A box that finds the
  // queue empty fails the running test and returns "".
  ScriptedDialogs &Answer(std::string answer);

  // Runs while each box is open, before it returns (to look at the window behind it).
  void WhileShown(std::function<void(const ShownBox &)> action);

  const std::vector<ShownBox> &Shown() const { return shown_; }
  std::vector<std::string> MessageTexts() const;
  std::size_t PendingAnswers() const { return answers_.size(); }

  using Dialogs::ShowMessage;
  void ShowMessage(const platform::MessageBoxRequest &box) override;
  std::string InputBox(const std::string &prompt, const std::string &title, bool masked) override;
  std::string ChooseFileToOpen(const platform::FileOpenRequest &request) override;

private:
  std::string Show(ShownBox box, bool answered);

  std::deque<std::string> answers_;
  std::vector<ShownBox> shown_;
  std::function<void(const ShownBox &)> whileShown_;
};

} // namespace quil::test
