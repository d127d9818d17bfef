/*
 * Implements the KeyManagerTest fixture. SetUp creates KEY under the temporary program folder and
 * opens a window, which TearDown destroys before the base fixture tears down. The helpers find
 * controls by object name, read back the window's entries and the KEY folder's files, and press
 * buttons with queued dialog answers. Buttons and lists are numbered from 1 and looked up in their
 * name tables at n - 1.
 */
#include "KeyManagerSupport.h"

#include "TestSupport.h"
#include "Twips.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <filesystem>

namespace quil::keys::test {

namespace fs = std::filesystem;

void KeyManagerTest::SetUp() {
  KeysTest::SetUp();
  fs::create_directories(program.path() / "KEY");
  Open();
}

void KeyManagerTest::TearDown() {
  // The window goes first, while the base fixture's folder still exists.
  window.reset();
  KeysTest::TearDown();
}

KeyManagerForm &KeyManagerTest::Open() {
  // The old window is destroyed before the new one is built.
  window.reset();
  // Each time the window reports closing, the count in closed goes up.
  window = std::make_unique<KeyManagerForm>(dialogs, program.path().string(), [this] { ++closed; });
  window->Open();
  return *window;
}

QPushButton *KeyManagerTest::Button(int n) const {
  return quil::test::Find<QPushButton>(*window, KeyManagerButtonNames[n - 1]);
}

QComboBox *KeyManagerTest::List(int n) const {
  return quil::test::Find<QComboBox>(*window, KeyManagerListNames[n - 1]);
}

QWidget *KeyManagerTest::Control(const char *name) const {
  return quil::test::Find<QWidget>(*window, name);
}

void KeyManagerTest::Press(int n) { Button(n)->click(); }

QRect KeyManagerTest::Pixels(platform::TwipsRect twips) const {
  // A throwaway widget: PlaceControl sets its geometry, which is read back as the pixel rectangle.
  QWidget probe;
  platform::PlaceControl(probe, twips);
  return probe.geometry();
}

std::vector<std::string> KeyManagerTest::Entries() const {
  std::vector<std::string> entries;
  for (int box = 1; box <= 8; ++box)
    entries.push_back(Text(static_cast<manager::Box>(box)));
  for (int list = 1; list <= 6; ++list)
    entries.push_back(std::to_string(window->ListNumber(static_cast<manager::List>(list))));
  entries.push_back(std::to_string(window->HolderKind()));
  return entries;
}

std::set<std::string> KeyManagerTest::KeyFolderFiles() const {
  std::set<std::string> names;
  const fs::path folder = program.path() / "KEY";
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    names.insert(entry.path().lexically_relative(folder).string());
  return names;
}

std::vector<std::string> KeyManagerTest::PressAnswered(int n,
                                                       const std::vector<std::string> &answers) {
  // Only messages added by this press are returned. For example, 2 before and 3 after returns just
  // the third.
  const std::size_t before = Messages().size();
  for (const std::string &answer : answers)
    dialogs.Answer(answer);
  Press(n);
  EXPECT_EQ(dialogs.PendingAnswers(), 0u) << "every answer was asked for";
  const std::vector<std::string> all = Messages();
  return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
}

Bytes KeyManagerTest::LengthenWithLink(const std::string &path) const {
  Bytes bytes = quil::test::ReadFile(path);
  for (std::size_t i = 0; i < 100'000; ++i)
    bytes.push_back(static_cast<std::uint8_t>(i * 7));
  quil::test::WriteFile(path, bytes);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(path, KeyPath("link.KEY"));
  return bytes;
}

} // namespace quil::keys::test
