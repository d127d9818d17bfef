// Developer helper: shows the main window laid out as after a good start (without the start-up,
// so without the engine's rights notice) from the built program folder, and saves a picture of
// the screen around it, window frame included. Run it on an X display with a window manager, for
// example under Xvfb with openbox; the window manager's frame is what a user sees.
//
//   main_window_screenshot <picture.png> [started|disabled|file-dialog|progress|report]
//
// "disabled" locks the button row with DisableCommands, as every file operation does first;
// "file-dialog" then opens the file-open dialog over the window, as file encryption does next.
//
// "progress" and "report" run real operations with the built engine, on a temporary program
// folder and registry that are removed at the end: "progress" pictures the window while a
// 200 MB file is encrypted, "report" after a document signed with a key of the folder has been
// verified. Their file dialogs are answered from a list; their message boxes are not shown but
// printed to standard error.
#include "Files.h"
#include "KeyFile.h"
#include "MainWindow.h"
#include "MainWindowLogic.h"
#include "PatternFile.h"
#include "QuilcryptProgId.h"
#include "Registry.h"
#include "Screenshot.h"
#include "SharedState.h"
#include "StartUp.h"
#include "Translation.h"
#include "qt/Dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quil;
namespace fs = std::filesystem;

using tools::SaveScreen;
using tools::Settle;
using tools::SettleMilliseconds;

void ShowMainWindow(windows::MainWindow &window) {
  window.SetStartSize();
  window.SetIconFromProgramFolder(QUILMET_PROGRAM_DIR);
  window.CentreAndShow();
  window.ShowBanner();
  window.LayOutButtonRow();
  window.SetCaption(windows::ReadyCaption);
}

// File dialogs answered from a list (an empty list cancels); message boxes kept, not shown, so
// that the pictures hold the main window alone.
class ListedDialogs final : public platform::WindowOwnedDialogs {
public:
  using Dialogs::ShowMessage;
  void ShowMessage(const platform::MessageBoxRequest &box) override {
    std::fprintf(stderr, "message box: %s\n", box.text.c_str());
    Messages.push_back(box.text);
  }
  std::string InputBox(const std::string &, const std::string &, bool) override { return {}; }
  std::string ChooseFileToOpen(const platform::FileOpenRequest &request) override {
    if (Files.empty()) {
      std::fprintf(stderr, "file dialog \"%s\" not answered\n", request.DialogTitle.c_str());
      return {};
    }
    std::string file = Files.front();
    Files.pop_front();
    return file;
  }

  std::deque<std::string> Files;
  std::vector<std::string> Messages;
};

// A program folder of its own, with its own registry, so that nothing of the user's is read or
// written; removed with everything in it.
class TemporaryProgram {
public:
  TemporaryProgram() {
    std::string pattern = (fs::temp_directory_path() / "quilmet-screenshot-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder");
    folder = pattern;
  }
  ~TemporaryProgram() {
    keys::Shared().EngineObject.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  TemporaryProgram(const TemporaryProgram &) = delete;
  TemporaryProgram &operator=(const TemporaryProgram &) = delete;

  void StartEngine() {
    setenv("QUILMET_REGISTRY", (folder / "components").c_str(), 1);
    platform::RegisterProgId(engine::ProgId,
                             std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE);
    keys::InitSharedState();
    keys::Shared().ProgramFolder = folder.string();
    keys::Shared().EngineObject = platform::ComponentObject::Create(engine::HostProgId);
    keys::Engine().CallVoid("DllLoad");
  }

  // A key of 张三 in KEY/; returns its path.
  std::string MakeKey(const std::string &password) const {
    keys::HolderFields holder;
    holder.ValidUntil = {2036, 12, 31};
    holder.BirthDate = {1985, 3, 8};
    holder.HolderKind = keys::HolderMale;
    holder.UserName = "张三";
    holder.OtherInfo = {"北京市海淀区", "工程师", "", "", ""};
    keys::Bytes privateKey(256);
    for (std::size_t i = 0; i < privateKey.size(); ++i)
      privateKey[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const fs::path path = folder / "KEY" / "张三.KEY";
    fs::create_directories(path.parent_path());
    platform::WriteFileAtomic(path.string(), keys::BuildKeyRecord(holder, privateKey, password));
    return path.string();
  }

  fs::path folder;
};

QPushButton *Button(windows::MainWindow &window, int n) {
  return window.findChild<QPushButton *>(
      QString::fromLatin1(windows::MainWindowButtonNames[n - 1]));
}

bool ButtonRowDisabled(windows::MainWindow &window) {
  for (int n = 1; n <= 8; ++n)
    if (Button(window, n)->isEnabled())
      return false;
  return true;
}

// Presses a button and tells whether the operation showed exactly the expected boxes.
bool Press(windows::MainWindow &window, ListedDialogs &dialogs, int n,
           std::initializer_list<std::string> files, const std::vector<std::string> &expected) {
  dialogs.Files.assign(files);
  dialogs.Messages.clear();
  Button(window, n)->click();
  if (!dialogs.Files.empty())
    std::fprintf(stderr, "%s left file dialog answers unused\n",
                 windows::MainWindowButtonNames[n - 1]);
  return dialogs.Files.empty() && dialogs.Messages == expected;
}

// The window while a large file is encrypted: the picture is taken from a timer, which runs
// while the block cipher pumps events, once the bar is partly filled.
bool PictureProgress(const char *picture) {
  constexpr std::uint64_t FileSize = 200u << 20;
  const std::string password = "screenshot";
  TemporaryProgram program;
  ListedDialogs dialogs;
  const platform::WindowHooks hooks(dialogs); // the engine's boxes and the event pump
  program.StartEngine();
  const std::string key = program.MakeKey(password);
  const fs::path input = program.folder / "照片备份.tar";
  tools::WritePattern(input, FileSize);

  windows::MainWindow window(
      dialogs,
      {[] {
         return windows::BlockProgress{keys::Shared().BlocksDone, keys::Shared().BlocksTotal};
       },
       {},
       [&](QWidget &) { keys::Shared().EnteredPassword = password; },
       [&] { keys::Shared().ChosenKeyPath = key; }});
  ShowMainWindow(window);
  Settle();

  bool taken = false, saved = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const int width = window.ProgressWidth();
    if (taken || width < windows::ProgressBarFullWidth * 2 / 5 ||
        width > windows::ProgressBarFullWidth * 7 / 10)
      return;
    taken = true;
    if (!ButtonRowDisabled(window))
      std::fprintf(stderr, "the button row is enabled during the operation\n");
    window.repaint(); // the bar as set by the last tick, before the screen is read
    saved = SaveScreen(picture);
    std::fprintf(stderr, "picture taken at %d of %d twips\n", width, windows::ProgressBarFullWidth);
  });
  watch.start();
  const bool done = Press(window, dialogs, 1, {input.string()}, {windows::FileMessages::Encrypted});
  watch.stop();
  if (!taken)
    std::fprintf(stderr, "the bar was never seen partly filled\n");
  return done && saved;
}

// The window after a document signed with the folder's key has been verified.
bool PictureReport(const char *picture) {
  const std::string password = "screenshot";
  TemporaryProgram program;
  ListedDialogs dialogs;
  const platform::WindowHooks hooks(dialogs);
  program.StartEngine();
  const std::string key = program.MakeKey(password);
  const fs::path document = program.folder / "合同.txt";
  std::ofstream(document) << "甲方与乙方就软件开发事宜达成如下协议。\n";

  windows::MainWindow window(
      dialogs, {{}, {}, [&](QWidget &) { keys::Shared().EnteredPassword = password; }, {}});
  ShowMainWindow(window);
  Settle();

  if (!Press(window, dialogs, 3, {document.string(), key}, {windows::FileMessages::Signed}))
    return false;
  // The key is found by the fingerprint the signature names, the document by name.
  if (!Press(window, dialogs, 4, {document.string() + ".qs"}, {}))
    return false;
  Settle(); // the window manager follows the taller window
  return SaveScreen(picture);
}

} // namespace

int main(int argc, char **argv) {
  const std::string mode =
      tools::PictureMode(argc, argv, "main_window_screenshot",
                         {"started", "disabled", "file-dialog", "progress", "report"});
  if (mode.empty())
    return 2;
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();

  if (mode == "progress" || mode == "report") {
    try {
      return (mode == "progress" ? PictureProgress(argv[1]) : PictureReport(argv[1])) ? 0 : 1;
    } catch (const std::exception &error) {
      std::fprintf(stderr, "main_window_screenshot: %s\n", error.what());
      return 1;
    }
  }

  platform::QtDialogs dialogs;
  windows::MainWindow window(dialogs, {});
  ShowMainWindow(window);
  if (mode != "started")
    window.DisableCommands();
  Settle();

  if (mode != "file-dialog")
    return SaveScreen(argv[1]) ? 0 : 1;

  bool saved = false;
  QTimer::singleShot(SettleMilliseconds, [&] {
    saved = SaveScreen(argv[1]);
    if (QWidget *dialog = QApplication::activeModalWidget())
      dialog->close();
  });
  dialogs.ChooseFileToOpen({"", QUILMET_PROGRAM_DIR, "*.*|*.*", "请选择需要加密的文件"});
  return saved ? 0 : 1;
}
