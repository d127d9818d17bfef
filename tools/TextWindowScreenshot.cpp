// Developer helper: shows the text window from a temporary program folder (its pictures from the
// built one) and saves a picture of the screen around it, window frame included. Run it on an X
// display with a window manager, for example under Xvfb with openbox.
//
//   text_window_screenshot <picture.png> [armour|signature|opened|self-test-failed]
//
// "armour" encrypts a short letter for a sample key, "signature" signs it, "opened" shows the
// window as it opens, "self-test-failed" as it stays after a failed engine self-test.
#include "ComponentHost.h"
#include "Files.h"
#include "QuilcryptProgId.h"
#include "SampleKey.h"
#include "Screenshot.h"
#include "SharedState.h"
#include "TextWindow.h"
#include "Translation.h"
#include "qt/Dialogs.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace quil;
using tools::SaveScreen;
using tools::Settle;
namespace fs = std::filesystem;

const char *const Letter = "李娜：\n\n合同的修改稿已经放在共享目录里，请在周五之前审阅。\n"
                           "见面时间改到下周二上午十点。\n\n张伟";

// Every file dialog picks the sample key; boxes are not shown.
class SampleDialogs final : public platform::WindowOwnedDialogs {
public:
  std::string key;
  void ShowMessage(const platform::MessageBoxRequest &) override {}
  std::string InputBox(const std::string &, const std::string &, bool) override { return {}; }
  std::string ChooseFileToOpen(const platform::FileOpenRequest &) override { return key; }
};

} // namespace

int main(int argc, char **argv) {
  const std::string mode = tools::PictureMode(
      argc, argv, "text_window_screenshot", {"armour", "signature", "opened", "self-test-failed"});
  if (mode.empty())
    return 2;
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();

  char pattern[] = "/tmp/quilmet-text-window-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  fs::create_directory_symlink(fs::path(QUILMET_PROGRAM_DIR) / "sys", fs::path(folder) / "sys");
  SampleDialogs dialogs;
  platform::WindowHooks hooks(dialogs);
  keys::InitSharedState();
  keys::Shared().ProgramFolder = folder;
  keys::Shared().EngineObject = platform::ComponentObject::CreateFromLibrary(
      std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE, engine::HostProgId);
  if (mode != "self-test-failed")
    keys::Engine().CallVoid("DllLoad");
  dialogs.key = tools::WriteSampleKey(folder, "张伟.KEY", "张伟", "sample");

  int status = 1;
  {
    windows::TextWindow window(dialogs,
                               {[](QWidget &) { keys::Shared().EnteredPassword = "sample"; }, {}});
    window.Open();
    if (mode == "armour" || mode == "signature") {
      window.findChild<QPlainTextEdit *>(QStringLiteral("input"))
          ->setPlainText(QString::fromUtf8(Letter));
      window
          .findChild<QPushButton *>(mode == "armour" ? QStringLiteral("textEncrypt")
                                                     : QStringLiteral("textSign"))
          ->click();
    }
    Settle();
    status = SaveScreen(argv[1]) ? 0 : 1;
  }
  fs::remove_all(folder);
  return status;
}
