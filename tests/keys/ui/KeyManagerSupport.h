// The key manager window opened on a temporary program folder, driven through its controls with
// scripted dialogs.
#pragma once

#include "KeyManager.h"
#include "KeysTestSupport.h"
#include "ScriptedDialogs.h"
#include "Twips.h"

#include <QComboBox>
#include <QPushButton>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quil::keys::test {

class KeyManagerTest : public KeysTest {
protected:
  explicit KeyManagerTest(bool loadTables = true) : KeysTest(loadTables) {}
  void SetUp() override;
  void TearDown() override;

  // A fresh window, loaded (the previous one, if any, is closed first).
  KeyManagerForm &Open();

  QPushButton *Button(int n) const;
  QComboBox *List(int n) const;
  QWidget *Control(const char *name) const;
  // Clicks a button of the row or GenerateButton (also while it is disabled: then nothing happens).
  void Press(int n);
  void Type(manager::Box box, const std::string &text) { window->SetText(box, text); }
  std::string Text(manager::Box box) const { return window->Text(box); }
  std::vector<std::string> Messages() const { return dialogs.MessageTexts(); }
  // Where PlaceControl puts a control of this place and size in twips, in pixels.
  QRect Pixels(platform::TwipsRect twips) const;
  // Every text of UserNameBox to PasswordOrRemarksBox, the list numbers and the option: what a
  // refusal must not touch.
  std::vector<std::string> Entries() const;
  // The names of the files in KEY (relative, sub-folders included).
  std::set<std::string> KeyFolderFiles() const;
  std::string KeyPath(const std::string &name) const { return program / ("KEY/" + name); }
  // Queues answers for the dialogs and input boxes, presses button n and returns the messages the
  // click showed; every answer must have been asked for.
  std::vector<std::string> PressAnswered(int n, const std::vector<std::string> &answers = {});
  // Runs a key check of path (dialog answered); returns the messages it showed.
  std::vector<std::string> CheckKey(const std::string &path) { return PressAnswered(2, {path}); }
  // Makes the key file at path 100,000 bytes longer, its permissions rw-r-----, with a link
  // KEY/link.KEY to it; returns the file's new bytes.
  Bytes LengthenWithLink(const std::string &path) const;

  quil::test::ScriptedDialogs dialogs;
  std::unique_ptr<KeyManagerForm> window;
  int closed = 0;
};

} // namespace quil::keys::test
