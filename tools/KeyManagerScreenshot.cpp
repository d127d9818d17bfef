// Developer helper for the README: shows the key manager window over a temporary program folder
// holding one sample key, and saves a picture of the screen around it, window frame included.
// Run it on an X display with a window manager (for example under Xvfb with openbox).
//
//   key_manager_screenshot <picture.png> [entry|filled|view]
//
// "entry": the window as it opens; "filled": entry mode with a user name, other information and
// a password typed (shown masked); "view": view mode after a key check of the sample key.
#include "AnsiCodePage.h"
#include "ComponentHost.h"
#include "Dialogs.h"
#include "Files.h"
#include "KeyFile.h"
#include "KeyManager.h"
#include "Screenshot.h"
#include "SharedState.h"
#include "Translation.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace quil;
namespace fs = std::filesystem;

using tools::SaveScreen;
using tools::Settle;

// Answers every file dialog with the sample key; boxes are not shown.
class SampleDialogs final : public platform::Dialogs {
public:
  explicit SampleDialogs(std::string key) : key_(std::move(key)) {}
  void ShowMessage(const platform::MessageBoxRequest &box) override {
    std::fprintf(stderr, "box: %s\n", box.text.c_str());
  }
  std::string InputBox(const std::string &, const std::string &, bool) override { return {}; }
  std::string ChooseFileToOpen(const platform::FileOpenRequest &) override { return key_; }

private:
  std::string key_;
};

std::string MakeSampleKey(const fs::path &folder) {
  keys::HolderFields holder;
  holder.ValidUntil = {2036, 12, 31};
  holder.BirthDate = {1985, 3, 8};
  holder.HolderKind = keys::HolderMale;
  holder.UserName = "张伟";
  holder.OtherInfo = {"北京市海淀区", "工程师", " ", " ", " "};
  keys::Bytes privateKey(256);
  for (std::size_t i = 0; i < privateKey.size(); ++i)
    privateKey[i] = static_cast<std::uint8_t>(i * 37 + 11);
  keys::Bytes key = keys::BuildKeyRecord(holder, privateKey, "sample");
  const auto remarks = platform::ToAnsiBytes("项目组加密通信，2024 年起使用。");
  std::copy(remarks.begin(), remarks.end(), key.begin() + keys::KeyFileLayout::KeyRemarks.offset);
  const fs::path path = folder / "KEY" / "张伟.KEY";
  fs::create_directories(path.parent_path());
  platform::WriteFileAtomic(path.string(), key);
  return path.string();
}

} // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 2 ? argv[2] : "entry";
  if (argc < 2 || argc > 3 || (mode != "entry" && mode != "filled" && mode != "view")) {
    std::fprintf(stderr, "usage: key_manager_screenshot <picture.png> [entry|filled|view]\n");
    return 2;
  }
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();

  char pattern[] = "/tmp/quilmet-key-manager-XXXXXX";
  const fs::path temporary = mkdtemp(pattern);
  const fs::path folder = temporary / "Quilmet"; // the program folder as the report shows it
  fs::create_directories(folder / "sys");
  for (const char *name : {"qtk.ico", "decoration.png"})
    fs::copy_file(fs::path(QUILMET_SYS_DIR) / name, folder / "sys" / name);
  keys::InitSharedState();
  keys::Shared().ProgramFolder = folder.string();
  keys::Shared().EngineObject = platform::ComponentObject::CreateFromLibrary(
      std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE, "Quilmet.QTK");
  keys::Engine().CallVoid("DllLoad");
  const std::string key = MakeSampleKey(folder);

  SampleDialogs dialogs(key);
  keys::Form3 window(dialogs, folder.string(), {});
  window.Form_Load();
  if (mode == "filled") {
    window.SetText(keys::form3::Text1, "李娜");
    window.SetText(keys::form3::Text2, "北京市朝阳区");
    window.SetText(keys::form3::Text3, "律师");
    window.SetText(keys::form3::Text8, "口令123");
    window.SelectNumber(keys::form3::Combo1, 1990);
    window.findChild<QWidget *>(QStringLiteral("Option2"))->setProperty("checked", true);
    window.findChild<QWidget *>(QStringLiteral("Text8Password"))->setFocus();
  } else if (mode == "view") {
    window.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    window.findChild<QPushButton *>(QStringLiteral("Command6"))->setFocus();
  }
  Settle();
  const bool saved = SaveScreen(argv[1]);
  fs::remove_all(temporary);
  return saved ? 0 : 1;
}
