/*
 * Implements the dialog double: every box goes through Show, which records it with the window that
 * asked, runs the WhileShown action, and hands input and file boxes the oldest queued answer.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace quil::test {

ScriptedDialogs &ScriptedDialogs::Answer(std::string answer) {
  answers_.push_back(std::move(answer));
  return *this;
}

void ScriptedDialogs::WhileShown(std::function<void(const ShownBox &)> action) {
  whileShown_ = std::move(action);
}

std::vector<std::string> ScriptedDialogs::MessageTexts() const {
  std::vector<std::string> texts;
  for (const ShownBox &box : shown_)
    if (box.kind == ShownBox::Kind::Message)
      texts.push_back(box.text);
  return texts;
}

// Message boxes are recorded but take no answer; an answered box that finds the queue empty adds a
// test failure and returns "", which plays cancel.
std::string ScriptedDialogs::Show(ShownBox box, bool answered) {
  box.owner = AskingWindow();
  shown_.push_back(box);
  if (whileShown_)
    whileShown_(box);
  if (!answered)
    return {};
  if (answers_.empty()) {
    ADD_FAILURE() << "no scripted answer for the box \"" << box.title << "\": " << box.text;
    return {};
  }
  // Answers are used first in, first out: after Answer("a").Answer("b"), the first box asked gets
  // "a" and the second "b".
  std::string answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void ScriptedDialogs::ShowMessage(const platform::MessageBoxRequest &box) {
  Show({ShownBox::Kind::Message, box.text, box.title, box.icon, false, {}}, false);
}

std::string ScriptedDialogs::InputBox(const std::string &prompt, const std::string &title,
                                      bool masked) {
  return Show({ShownBox::Kind::Input, prompt, title, platform::BoxIcon::None, masked, {}}, true);
}

std::string ScriptedDialogs::ChooseFileToOpen(const platform::FileOpenRequest &request) {
  return Show(
      {ShownBox::Kind::FileOpen, {}, request.DialogTitle, platform::BoxIcon::None, false, request},
      true);
}

} // namespace quil::test
