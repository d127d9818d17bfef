/*
 * Runs MainWindow::StartUp against a program folder built in a temporary folder and checks each
 * outcome: ready, second copy, no lock, refused folder, failed self-test, rejected system table
 * and install repair. The fixture copies the build's sysk and points the registry at a temporary
 * file through QUILMET_REGISTRY. It records repair scripts instead of running them. Each test
 * arranges the engine registration and files, then calls Start, and reads the outcome, the boxes
 * the scripted dialogs saw and the shared key state. Further tests cover reading the system table,
 * the repair script, core dumps and the single-copy lock folders.
 */
#include "StartUp.h"

#include "Controls.h"
#include "Files.h"
#include "KeySearch.h"
#include "MainWindow.h"
#include "MainWindowLogic.h"
#include "Program.h"
#include "QuilmetSettings.h"
#include "Registry.h"
#include "ScriptedDialogs.h"
#include "SharedState.h"
#include "SingleCopy.h"
#include "TestSupport.h"
#include "Twips.h"
#include "Window.h"
#include "WindowTestSupport.h"

#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <csignal>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quil::windows {

// Lets gtest print a LockFolder in failure messages, marking one whose parents are to be made.
void PrintTo(const LockFolder &folder, std::ostream *out) {
  *out << folder.path << (folder.makeParents ? " (parents made)" : "");
}

namespace {

namespace fs = std::filesystem;
using test::Find;
using test::ShownBox;

const std::string BuiltSys = QUILMET_SYS_DIR;
const std::string EngineFile = QUILMET_ENGINE_FILE;
// 48 × 1024 × 1024 bytes, the size given to the dictionary that loads but fails the self-test.
constexpr std::size_t DictionarySize = 50'331'648;

// The system table warnings end with CRLF and the web address.
std::string WithWebAddress(const char *warning) {
  return std::string(warning) + "\r\n" + settings::WebAddress;
}

// A program folder in a temporary folder with the build's sys/sysk, a temporary registry, the
// scripted dialogs and a lock of its own. The engine is registered only when a test asks.
class StartUpTest : public testing::Test {
protected:
  // Each test gets its own program folder, sysk and registry, and the key file list is cleared so
  // nothing carries over from an earlier test.
  explicit StartUpTest(const std::string &folderName = "Quilmet")
      : folder((temp.path() / folderName).string()), sys(folder + "/sys") {
    fs::create_directories(sys);
    fs::copy_file(BuiltSys + "/sysk", sys + "/sysk");
    setenv("QUILMET_REGISTRY", (temp / "components").c_str(), 1);
    keys::KeyFiles().Clear();
  }
  ~StartUpTest() override {
    // Resets the shared key state, which StartUp fills in, before the next test.
    keys::InitSharedState();
    keys::KeyFiles().Clear();
  }

public:
  // The built engine with its own dictionary.
  void RegisterBuiltEngine() {
    platform::RegisterProgId("Quilmet.QTK", BuiltSys + "/" + EngineFile);
  }
  // A copy of the engine library in the program's sys with a dictionary beside it that begins
  // with rnd and has the given size; unreadable makes the dictionary a link to itself, which
  // cannot be opened.
  void RegisterEngineCopyWithDictionary(const keys::Bytes &rnd, std::size_t size,
                                        bool readable = true) {
    fs::copy_file(BuiltSys + "/" + EngineFile, sys + "/" + EngineFile);
    fs::create_symlink(BuiltSys + "/libquilplatform.so", sys + "/libquilplatform.so");
    if (readable) {
      test::WriteFile(sys + "/RND", rnd);
      // The file is grown or cut to size, so the test chooses only its first bytes.
      fs::resize_file(sys + "/RND", size);
    } else {
      fs::create_symlink(sys + "/RND", sys + "/RND");
    }
    platform::RegisterProgId("Quilmet.QTK", sys + "/" + EngineFile);
  }

protected:
  StartUpOutcome Start() {
    // The lock check uses the fixture's lock in the temporary folder, and the script starter only
    // records the path.
    return window.StartUp({folder, [this] { return lock.Check(); },
                           [this](const std::string &path) { started.push_back(path); }});
  }

  std::vector<ShownBox> MessagesAfterTheRightsNotice() const {
    std::vector<ShownBox> boxes = dialogs.Shown();
    // Every engine that gets created shows its rights notice first, so at least one box is
    // expected.
    EXPECT_FALSE(boxes.empty());
    if (!boxes.empty())
      boxes.erase(boxes.begin());
    return boxes;
  }

  QPushButton *Button(int number) {
    return Find<QPushButton>(window, MainWindowButtonNames[number - 1]);
  }
  void ExpectButtonsEnabled(bool enabled) {
    for (int i = 1; i <= 8; ++i)
      EXPECT_EQ(Button(i)->isEnabled(), enabled) << MainWindowButtonNames[i - 1];
  }

  test::TempDir temp;
  const std::string folder;
  const std::string sys;
  test::ScriptedDialogs dialogs;
  platform::WindowHooks hooks{dialogs};
  SingleCopyLock lock{{temp.path().string()}};
  std::vector<std::string> started;
  // The window gets no progress source and the real PoolTimerTick, so a started pool timer stirs
  // the shared pool.
  MainWindow window{dialogs, {{}, &PoolTimerTick}};
};

TEST_F(StartUpTest, GoodStartShowsTheReadyWindowAndStartsThePoolTimer) {
  RegisterBuiltEngine();
  // The icon file is copied so the window icon can be checked.
  fs::copy_file(BuiltSys + "/qtk.ico", sys + "/qtk.ico");
  ASSERT_EQ(Start(), StartUpOutcome::Ready);

  ASSERT_EQ(dialogs.Shown().size(), 1u) << "only the engine's rights notice";
  EXPECT_EQ(dialogs.Shown()[0].title, settings::RightsTitle);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.windowIcon().pixmap(16).isNull()) << "the icon of sys/qtk.ico";
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Quilmet       1.0.1"));
  ExpectButtonsEnabled(true);
  // 7900 × 3500 twips is the outer size; the frame's twips are subtracted to get the client size.
  EXPECT_EQ(window.size(),
            QSize(platform::TwipsToPixelsX(window, 7900 - platform::FrameWidthTwips),
                  platform::TwipsToPixelsY(window, 3500 - platform::FrameHeightTwips)));
  // The report box starts below the visible height.
  EXPECT_GE(Find<QTextEdit>(window, "report")->geometry().top(), window.height());
  EXPECT_EQ(Find<platform::MultiLineTextBox>(window, "banner")->Text(), BannerText());
  EXPECT_TRUE(Find<QTextEdit>(window, "banner")->isVisible());
  // Once ready, the pool timer ticks every 1000 ms.
  EXPECT_EQ(window.PoolTimer().Interval(), 1000);
  EXPECT_TRUE(fs::is_directory(folder + "/KEY"));
  EXPECT_EQ(fs::status(folder + "/KEY").permissions() & fs::perms::all, fs::perms::owner_all)
      << "keys are masked by passwords only: no one else may copy them";
  EXPECT_EQ(keys::Shared().ProgramFolder, folder);
  const keys::Bytes sysk = test::ReadFile(sys + "/sysk");
  // The table in shared state begins with the bytes of the sysk file.
  EXPECT_TRUE(std::equal(sysk.begin(), sysk.end(), keys::Shared().SystemPublicTable.begin()));
  EXPECT_NE(keys::Shared().EntropyPool, keys::Bytes(256, 0)) << "stirred once at start";
  // No repair script is started on a good start.
  EXPECT_TRUE(started.empty());
}

TEST_F(StartUpTest, ExistingKeyFolderIsLeftAsItIs) {
  RegisterBuiltEngine();
  fs::create_directories(folder + "/KEY/sub");
  // 0755 differs from the owner-only mode a new KEY folder gets, so an unchanged mode shows the
  // folder was not made again.
  fs::permissions(folder + "/KEY", fs::perms(0755));
  test::WriteFile(folder + "/KEY/sub/a.KEY", {1, 2, 3});
  ASSERT_EQ(Start(), StartUpOutcome::Ready);
  EXPECT_EQ(test::ReadFile(folder + "/KEY/sub/a.KEY"), (keys::Bytes{1, 2, 3}));
  EXPECT_EQ(fs::status(folder + "/KEY").permissions() & fs::perms::all, fs::perms(0755));
}

TEST_F(StartUpTest, SecondCopyIsToldAndEndsBeforeAnyEngineIsMade) {
  RegisterBuiltEngine();
  // A second lock on the same temporary folder stands for a copy that is already running.
  SingleCopyLock running({temp.path().string()});
  ASSERT_EQ(running.Check(), SingleCopyCheck::Alone) << "the first copy takes the lock";

  EXPECT_EQ(Start(), StartUpOutcome::SecondCopy);
  ASSERT_EQ(dialogs.Shown().size(), 1u) << "no rights notice: the engine was not created";
  EXPECT_EQ(dialogs.Shown()[0].text, "只能运行一个副本，程序正在运行！");
  EXPECT_EQ(dialogs.Shown()[0].title, "windows");
  EXPECT_EQ(dialogs.Shown()[0].icon, platform::BoxIcon::Exclamation);
  EXPECT_FALSE(keys::Shared().EngineObject.has_value());
  EXPECT_FALSE(window.isVisible());
  // The program folder is not touched: no KEY folder is made.
  EXPECT_FALSE(fs::exists(folder + "/KEY"));
}

TEST_F(StartUpTest, NoSingleCopyLockRefusesToStart) {
  RegisterBuiltEngine();
  // A lock folder under a missing parent gives no lock, and start-up ends with a message.
  SingleCopyLock nowhere({temp / "missing/quilmet"});
  const StartUpOutcome outcome =
      window.StartUp({folder, [&] { return nowhere.Check(); }, [](const std::string &) {}});
  EXPECT_EQ(outcome, StartUpOutcome::NoSingleCopyLock);
  EXPECT_FALSE(KeepsRunning(outcome));
  ASSERT_EQ(dialogs.Shown().size(), 1u) << "no rights notice: the engine was not created";
  EXPECT_EQ(dialogs.Shown()[0].text, NoSingleCopyLockText);
  EXPECT_EQ(dialogs.Shown()[0].title, "Quilmet");
  EXPECT_FALSE(keys::Shared().EngineObject.has_value());
  EXPECT_FALSE(window.isVisible());
}

// A program folder whose path a registry line cannot hold could never be registered, and every
// start would run the repair again: it is refused before anything else.
class UnregistrableFolderTest : public StartUpTest,
                                public testing::WithParamInterface<const char *> {
protected:
  // The parameter names the program folder; a newline, return or tab in it makes the path
  // unregistrable.
  UnregistrableFolderTest() : StartUpTest(GetParam()) {}
};

TEST_P(UnregistrableFolderTest, IsRefusedWithAMessageInsteadOfRepairedAgainAndAgain) {
  const StartUpOutcome outcome = Start();
  // The refusal comes before the engine is created, so the only box is the refusal itself.
  EXPECT_EQ(outcome, StartUpOutcome::FolderRefused);
  EXPECT_FALSE(KeepsRunning(outcome));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, FolderRefusedText);
  EXPECT_EQ(dialogs.Shown()[0].title, "Quilmet");
  EXPECT_TRUE(started.empty()) << "no repair script";
  EXPECT_FALSE(fs::exists(folder + "/绿色安装.bat"));
  EXPECT_FALSE(keys::Shared().EngineObject.has_value());
  EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Names, UnregistrableFolderTest,
                         testing::Values("Quil\nmet", "Quil\rmet", "Quil\tmet"));

TEST_F(StartUpTest, SelfTestFailureLeavesTheWindowOpenWithItsButtonsDisabled) {
  // A dictionary that loads but does not fit the library.
  RegisterEngineCopyWithDictionary(keys::Bytes(64, 1), DictionarySize);
  // sysk is removed to show that the table is neither read nor made again after the failure.
  fs::remove(sys + "/sysk");
  std::vector<QWidget *> ownersWhileShown;
  // Records the widget that owns each box while it is shown.
  dialogs.WhileShown(
      [&](const ShownBox &box) { ownersWhileShown.push_back(platform::BoxOwner(box.owner)); });
  ASSERT_EQ(Start(), StartUpOutcome::SelfTestFailed);

  const auto boxes = MessagesAfterTheRightsNotice();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Quilcrypt.dll与RND文件版本不匹配，Quilmet启动失败，请重新下载大包文件！");
  EXPECT_EQ(boxes[0].title, "Quilmet");
  EXPECT_EQ(boxes[0].icon, platform::BoxIcon::None);
  EXPECT_EQ(ownersWhileShown.back(), &window) << "the box stands over the window on screen";
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("启动中……"));
  ExpectButtonsEnabled(false);
  EXPECT_EQ(Find<platform::MultiLineTextBox>(window, "banner")->Text(), BannerText());
  // Button 8 at 6825 twips, which is 7 × 975, shows the window was laid out before the failure.
  EXPECT_EQ(Button(8)->geometry().left(), platform::TwipsToPixelsX(window, 6825));
  EXPECT_EQ(window.PoolTimer().Interval(), 0);
  EXPECT_FALSE(fs::exists(folder + "/KEY"));
  EXPECT_FALSE(fs::exists(sys + "/sysk")) << "the system table is not opened";
  EXPECT_EQ(keys::Shared().SystemPublicTable, decltype(keys::Shared().SystemPublicTable){});
  EXPECT_TRUE(started.empty());
}

TEST_F(StartUpTest, TruncatedDictionaryIsReportedAndTheProgramDoesNotGetReady) {
  // The built dictionary cut short: its first byte is right, and the self-test's lookups alone
  // would still pass.
  RegisterEngineCopyWithDictionary({}, 0);
  // The empty dictionary is replaced by the built one cut to 50,000,000 bytes, short of the
  // 50,331,648 used above.
  fs::remove(sys + "/RND");
  fs::copy_file(BuiltSys + "/RND", sys + "/RND");
  fs::resize_file(sys + "/RND", 50'000'000);
  ASSERT_EQ(Start(), StartUpOutcome::SelfTestFailed);
  std::vector<std::string> texts;
  for (const ShownBox &box : MessagesAfterTheRightsNotice())
    texts.push_back(box.text);
  // Two messages in this order: the dictionary error, then the version mismatch.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "系统异常，字典RND文件未正确配置！",
                       "Quilcrypt.dll与RND文件版本不匹配，Quilmet启动失败，请重新下载大包文件！"}));
  ExpectButtonsEnabled(false);
}

// The system table: what is wrong with it, and the warning it gets.
struct SystemTableCase {
  const char *name;
  // Spoils the sysk file at the given path before start-up.
  std::function<void(const std::string &sysk)> spoil;
  const char *warning;
};

void PrintTo(const SystemTableCase &c, std::ostream *out) { *out << c.name; }

class SystemTableTest : public StartUpTest, public testing::WithParamInterface<SystemTableCase> {};

TEST_P(SystemTableTest, RejectedTableIsWarnedAboutAndEndsTheProgram) {
  RegisterBuiltEngine();
  const std::string sysk = sys + "/sysk";
  // Runs after the fixture has copied a genuine sysk.
  GetParam().spoil(sysk);
  ASSERT_EQ(Start(), StartUpOutcome::SystemTableRejected);

  const auto boxes = MessagesAfterTheRightsNotice();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, WithWebAddress(GetParam().warning));
  EXPECT_EQ(boxes[0].title, "Quilmet");
  EXPECT_EQ(boxes[0].icon, platform::BoxIcon::None);
  EXPECT_FALSE(window.isVisible()) << "closed";
  EXPECT_TRUE(fs::is_directory(folder + "/KEY")) << "made before the table is read";
  // The pool timer is never started after a rejected table.
  EXPECT_EQ(window.PoolTimer().Interval(), 0);
}

keys::Bytes Genuine() { return test::ReadFile(BuiltSys + "/sysk"); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemTableTest,
    testing::Values(SystemTableCase{"Missing", [](const std::string &p) { fs::remove(p); },
                                    SystemKeyMissingText},
                    SystemTableCase{"Empty", [](const std::string &p) { test::WriteFile(p, {}); },
                                    SystemKeyMissingText},
                    SystemTableCase{"FirstSixteenBytesZero",
                                    [](const std::string &p) {
                                      keys::Bytes table = Genuine();
                                      // A zeroed first sixteen bytes counts as a missing table,
                                      // not a replaced one.
                                      std::fill(table.begin(), table.begin() + 16, 0);
                                      test::WriteFile(p, table);
                                    },
                                    SystemKeyMissingText},
                    SystemTableCase{"OneByteChangedAfterTheFirstSixteen",
                                    [](const std::string &p) {
                                      keys::Bytes table = Genuine();
                                      // A single flipped bit past the first sixteen bytes makes
                                      // the table fail the digest check, so it counts as replaced.
                                      table[39215] ^= 1;
                                      test::WriteFile(p, table);
                                    },
                                    SystemKeyReplacedText},
                    SystemTableCase{"ShortTable",
                                    [](const std::string &p) {
                                      keys::Bytes table = Genuine();
                                      // Cut just before index 39215, the byte changed in the case
                                      // above.
                                      table.resize(39215);
                                      test::WriteFile(p, table);
                                    },
                                    SystemKeyReplacedText},
                    SystemTableCase{
                        "ForeignTable",
                        [](const std::string &p) { test::WriteFile(p, keys::Bytes(39216, 7)); },
                        SystemKeyReplacedText}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartUpTest, MissingSystemTableIsCreatedEmpty) {
  RegisterBuiltEngine();
  fs::remove(sys + "/sysk");
  // The outcome is not checked here, only the file left behind.
  Start();
  ASSERT_TRUE(fs::exists(sys + "/sysk"));
  EXPECT_EQ(fs::file_size(sys + "/sysk"), 0u);
}

TEST(SystemTableRead, LongerFileIsReadUpToTheTableSizeOnly) {
  test::TempDir folder;
  fs::create_directory(folder.path() / "sys");
  keys::Bytes table = test::ReadFile(BuiltSys + "/sysk");
  // One extra byte after the genuine table is ignored, and the check still finds the table
  // genuine.
  table.push_back(9);
  test::WriteFile(folder / "sys/sysk", table);
  ReadSystemTable(folder.path().string());
  EXPECT_EQ(CheckSystemTable(settings::SystemTableDigest), SystemTableCheck::Genuine);
  // Clears the table read into shared state, so later tests start without it.
  keys::InitSharedState();
}

// Anything but a regular file in place of sys/sysk counts as a missing table, without blocking.
TEST(SystemTableRead, NoRegularFileIsAMissingTableAndDoesNotBlock) {
  struct Case {
    const char *name;
    std::function<void(const std::string &sysk)> make;
  };
  const Case cases[] = {
      {"fifo", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"folder", [](const std::string &p) { fs::create_directory(p); }},
      {"device", [](const std::string &p) { fs::create_symlink("/dev/urandom", p); }},
  };
  for (const Case &c : cases) {
    test::TempDir folder;
    fs::create_directory(folder.path() / "sys");
    c.make(folder / "sys/sysk");
    // Run in a child given a limit of 10, so a read that blocks ends that child with exit code 128
    // + SIGALRM instead of hanging the test run.
    const int code = test::RunInChild(
        [&] {
          ReadSystemTable(folder.path().string());
          // Exit code 0 when the table counts as missing.
          return CheckSystemTable(settings::SystemTableDigest) == SystemTableCheck::Missing ? 0 : 1;
        },
        10);
    EXPECT_EQ(code, 0) << c.name << " (" << 128 + SIGALRM << " means it blocked)";
  }
}

// Failures before the window is laid out, all of which run the install repair.
struct EngineFailure {
  const char *name;
  std::function<void(StartUpTest &)> arrange;
};

void PrintTo(const EngineFailure &c, std::ostream *out) { *out << c.name; }

class InstallRepairTest : public StartUpTest, public testing::WithParamInterface<EngineFailure> {
protected:
  // Blanks and shell signs in the folder must neither break nor change the command.
  InstallRepairTest() : StartUpTest("Quil met's $HOME;`x` \"f\"") {}
  // The path of the repair script in the program folder.
  std::string Script() const { return folder + "/绿色安装.bat"; }
};

TEST_P(InstallRepairTest, RepairScriptIsWrittenStartedAndDeletedAfterTheMessage) {
  GetParam().arrange(*this);
  // Each path is one single-quoted shell word, and a quote in the folder name becomes '\'' — e.g.
  // Quil met's turns into 'Quil met'\''s'. So $, ;, backticks and double quotes stay literal.
  const std::string expected =
      "'" + temp.path().string() + "/Quil met'\\''s $HOME;`x` \"f\"/sys/quilreg' /s '" +
      temp.path().string() + "/Quil met'\\''s $HOME;`x` \"f\"/sys/" + EngineFile + "'";
  std::string scriptWhileShown;
  bool windowVisibleWhileShown = true;
  QWidget *ownerWhileShown = &window;
  // Captured only while the critical repair message is open, which is when the script must exist
  // and the window must be hidden.
  dialogs.WhileShown([&](const ShownBox &box) {
    if (box.icon != platform::BoxIcon::Critical)
      return;
    const keys::Bytes bytes = test::ReadFile(Script());
    scriptWhileShown.assign(bytes.begin(), bytes.end());
    windowVisibleWhileShown = window.isVisible();
    ownerWhileShown = platform::BoxOwner(box.owner);
  });

  // Every engine failure in the cases ends start-up with InstallRepaired.
  ASSERT_EQ(Start(), StartUpOutcome::InstallRepaired);
  // The script is handed to the starter once, by its path.
  EXPECT_EQ(started, std::vector<std::string>{Script()});
  EXPECT_EQ(scriptWhileShown, expected);
  EXPECT_FALSE(windowVisibleWhileShown);
  EXPECT_EQ(ownerWhileShown, nullptr) << "no window on screen owns the box";
  const ShownBox &box = dialogs.Shown().back();
  EXPECT_EQ(box.text, "程序正在设置运行所需的参数…………\r\n"
                      "请重新再启动一次程序，如果还出现本提示，则请先运行sys目录下的“绿色安装."
                      "Bat”再运行本程序！\r\n谢谢使用！");
  EXPECT_EQ(box.title, "Quilmet");
  EXPECT_EQ(box.icon, platform::BoxIcon::Critical);
  EXPECT_FALSE(fs::exists(Script())) << "deleted after OK";
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(fs::exists(folder + "/KEY"));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallRepairTest,
                         testing::Values(EngineFailure{"EngineNotRegistered", [](StartUpTest &) {}},
                                         EngineFailure{"RegisteredLibraryMissing",
                                                       [](StartUpTest &) {
                                                         // A registration that points at a library that does
                                                         // not exist.
                                                         platform::RegisterProgId(
                                                             "Quilmet.QTK", "/nonexistent/Q.so");
                                                       }},
                                         EngineFailure{"DictionaryUnreadable",
                                                       [](StartUpTest &t) {
                                                         t.RegisterEngineCopyWithDictionary({}, 0,
                                                                                            false);
                                                       }}),
                         [](const auto &info) { return std::string(info.param.name); });

class RepairScriptRunTest : public StartUpTest {
protected:
  // If the shell ran the backquoted command, it would create x; the test checks that no x appears
  // in the temporary folder.
  RepairScriptRunTest() : StartUpTest("Quil met's $HOME;`touch x` & \"f\"") {}
};

TEST_F(RepairScriptRunTest, ScriptRunByTheShellRegistersTheEngine) {
  // Links to the built registry tool, platform library and engine, so the script has real files to
  // register.
  for (const char *piece : {"quilreg", "libquilplatform.so", EngineFile.c_str()})
    fs::create_symlink(BuiltSys + "/" + piece, sys + "/" + piece);
  int exitCode = -1;
  RunInstallRepair(folder, dialogs, [&](const std::string &script) {
    // Runs the script with /bin/sh and waits for it; decodeName turns the path's bytes into a
    // QString for QProcess.
    exitCode = QProcess::execute(QStringLiteral("/bin/sh"),
                                 {QFile::decodeName(QByteArray::fromStdString(script))});
  });
  EXPECT_EQ(exitCode, 0);
  const auto registered = platform::LookupProgId("quilmet.qtk");
  ASSERT_TRUE(registered.has_value());
  EXPECT_EQ(fs::canonical(*registered), fs::canonical(BuiltSys + "/" + EngineFile));
  EXPECT_FALSE(fs::exists(temp.path() / "x")) << "nothing in the folder name ran";
  // Creating the component shows the registration can be used.
  EXPECT_NO_THROW(platform::ComponentObject::Create("quilmet.qtk"));
}

// A program folder whose name is not valid UTF-8: the script must get the folder's own bytes.
class NonUtf8FolderTest : public StartUpTest {
protected:
  NonUtf8FolderTest() : StartUpTest("Quil\xff\xfe met") {}
};

TEST_F(NonUtf8FolderTest, RepairScriptIsStartedAndRegistersTheEngine) {
  for (const char *piece : {"quilreg", "libquilplatform.so", EngineFile.c_str()})
    fs::create_symlink(BuiltSys + "/" + piece, sys + "/" + piece);
  // Any exception from the lookup counts as not registered yet.
  auto registered = [] {
    try {
      return platform::LookupProgId("quilmet.qtk").has_value();
    } catch (const std::exception &) {
      return false;
    }
  };
  // The script runs while the message is open; it is deleted once the message is closed.
  bool registeredWhileShown = false;
  // StartHidden does not wait, so the check polls for up to 10 seconds while the message holds
  // start-up.
  dialogs.WhileShown(
      [&](const ShownBox &) { registeredWhileShown = QTest::qWaitFor(registered, 10000); });
  RunInstallRepair(folder, dialogs, &StartHidden);
  ASSERT_TRUE(registeredWhileShown);
  EXPECT_EQ(fs::canonical(*platform::LookupProgId("quilmet.qtk")),
            fs::canonical(BuiltSys + "/" + EngineFile));
  EXPECT_FALSE(fs::exists(folder + "/绿色安装.bat"));
}

TEST(StartHidden, RunsTheScriptWithoutWaiting) {
  test::TempDir folder;
  const std::string marker = folder / "ran";
  const std::string script = folder / "script";
  test::WriteFile(script, [&] {
    // Writes to stdout and stderr, then makes the marker file the test waits for.
    const std::string text = "echo out; echo err >&2; touch '" + marker + "'";
    return keys::Bytes(text.begin(), text.end());
  }());
  StartHidden(script);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker); }, 10000));
}

// Core dumps off, as in an ordinary user's process (not root, whose rights would hide a fault);
// what the program does through its own /proc/self still works: the program folder from
// /proc/self/exe, and the atomic writer, which names its unnamed file through /proc/self/fd.
TEST(DisableCoreDumps, NoCoreFileNotDumpableAndTheProgramStillReadsItsOwnProc) {
  test::TempDir folder;
  fs::permissions(folder.path(), fs::perms::all); // the child may run as nobody
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const std::string target = folder / "写入.txt";
  // Child exit codes: 0 when every check passes, and a separate code from 2 upward for each
  // failing check.
  enum Outcome { Done, CoreFilesAllowed = 2, Dumpable, ExeUnread, WriteFailed };
  const int outcome = test::RunInChild([&] {
    test::DropRootRights();
    // A process starts dumpable, with whatever core size its hard limit allows.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    // The soft core limit is raised to the hard one, so DisableCoreDumps has to lower both.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_CORE, &limit);

    DisableCoreDumps();
    getrlimit(RLIMIT_CORE, &limit);
    // Both the soft and the hard limit must be zero, so the process cannot raise them again.
    if (limit.rlim_cur != 0 || limit.rlim_max != 0)
      return CoreFilesAllowed;
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
      return Dumpable;
    std::error_code error;
    if (fs::read_symlink("/proc/self/exe", error) != exe || error)
      return ExeUnread;
    // The first write creates the file and the second replaces it, both through the atomic writer.
    for (const std::string text : {"新的文件", "替换它"}) {
      const keys::Bytes bytes(text.begin(), text.end());
      platform::WriteFileAtomic(target, bytes);
      if (test::ReadFile(target) != bytes)
        return WriteFailed;
    }
    return Done;
  });
  EXPECT_EQ(outcome, Done);
}

TEST(SingleCopy, LockIsReleasedWhenItsHolderDiesWithoutCleaningUp) {
  test::TempDir folder;
  const std::vector<LockFolder> folders{folder.path().string()};
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child takes the lock, reports over the pipe and sleeps until it is killed, so it never
  // releases the lock itself.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SingleCopyLock held(folders);
    const char ok = held.Check() == SingleCopyCheck::Alone ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    // Waits for a signal; only the parent's SIGKILL ends it.
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  SingleCopyLock second(folders);
  EXPECT_EQ(second.Check(), SingleCopyCheck::AnotherCopy);
  // SIGKILL lets the child run no cleanup. After waitpid, the same second lock object succeeds on
  // its next Check.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(second.Check(), SingleCopyCheck::Alone);
  SingleCopyLock third(folders);
  EXPECT_EQ(third.Check(), SingleCopyCheck::AnotherCopy) << "second holds it now";
  close(ready[0]);
  close(ready[1]);
}

TEST(SingleCopy, LockFoldersAreTheRuntimeFolderThenOneInTmpThenOneInTheHomeFolder) {
  const passwd *entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::string databaseCache = std::string(entry->pw_dir) + "/.cache/quilmet";
  // The /tmp place is named after the user id.
  const LockFolder tmp("/tmp/quilmet-" + std::to_string(getuid()));
  // The values for the runtime, cache and home variables, with nullptr meaning unset.
  struct Case {
    const char *runtime, *cache, *home;
    std::vector<LockFolder> expected;
  };
  // A relative runtime or cache value is skipped, and an unset or empty HOME falls back to the
  // password database's home folder. Only the place in the home folder has its parents made.
  const Case cases[] = {
      {"/run/user/nowhere",
       "/c",
       "/h",
       {LockFolder("/run/user/nowhere/quilmet"), tmp, LockFolder("/c/quilmet", true)}},
      {"relative", "relative", "/h", {tmp, LockFolder("/h/.cache/quilmet", true)}},
      {nullptr, nullptr, "/h", {tmp, LockFolder("/h/.cache/quilmet", true)}},
      {nullptr, nullptr, nullptr, {tmp, LockFolder(databaseCache, true)}},
      {nullptr, nullptr, "", {tmp, LockFolder(databaseCache, true)}},
  };
  // Each variable starts unset and is then set case by case.
  test::ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr), cache("XDG_CACHE_HOME", nullptr),
      home("HOME", nullptr);
  for (const Case &c : cases) {
    runtime.Set(c.runtime);
    cache.Set(c.cache);
    home.Set(c.home);
    const std::vector<LockFolder> folders = LockFolders();
    EXPECT_EQ(folders, c.expected) << (c.runtime ? c.runtime : "-") << " "
                                   << (c.cache ? c.cache : "-") << " " << (c.home ? c.home : "-");
  }
}

// The place in the home folder may lack its parents (a new user has no ~/.cache yet): they are
// made private. A runtime folder is never made, only the lock's own folder in it.
TEST(SingleCopy, HomeFolderPlaceIsMadeWithItsParents) {
  test::TempDir dir;
  // Without makeParents, a lock folder whose parent is missing gives no lock, and nothing is
  // created.
  SingleCopyLock runtime({LockFolder(dir / "run/quilmet")});
  EXPECT_EQ(runtime.Check(), SingleCopyCheck::NoLock);
  EXPECT_FALSE(fs::exists(dir / "run"));

  SingleCopyLock first({LockFolder(dir / "home/.cache/quilmet", true)});
  ASSERT_EQ(first.Check(), SingleCopyCheck::Alone);
  // Every folder made on the way gets mode 0700.
  for (const char *made : {"home", "home/.cache", "home/.cache/quilmet"}) {
    struct stat info {};
    ASSERT_EQ(lstat((dir / made).c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  SingleCopyLock second({LockFolder(dir / "home/.cache/quilmet", true)});
  EXPECT_EQ(second.Check(), SingleCopyCheck::AnotherCopy);
}

// Another user makes /tmp/quilmet-<uid> first, a folder of his or a link to one, while
// XDG_RUNTIME_DIR is unset: the program must still take its lock, in the home folder (here the
// password database's, as HOME is unset too). The child gets a /tmp and a home folder of its own.
TEST(SingleCopy, AnotherUsersFolderInTmpDoesNotStopTheProgram) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to act as a second user (nobody) with setuid";
  const passwd *entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::string home = entry->pw_dir;
  const std::string inTmp = "/tmp/quilmet-" + std::to_string(getuid());
  for (const bool asLink : {false, true}) {
    const int code = test::RunInChild([&] {
      // 77 means private /tmp and home folders could not be set up, and the test then skips.
      if (!test::PrivateFolders({"/tmp", home}))
        return 77;
      unsetenv("XDG_RUNTIME_DIR");
      unsetenv("XDG_CACHE_HOME");
      unsetenv("HOME");
      // A grandchild with dropped rights plays the other user and makes the /tmp place as an open
      // folder or as a link to one. The child returns 76 if that fails.
      if (test::RunInChild([&] {
            test::DropRootRights();
            if (!asLink)
              return mkdir(inTmp.c_str(), 0777) == 0 && chmod(inTmp.c_str(), 0777) == 0 ? 0 : 1;
            return mkdir("/tmp/his", 0777) == 0 && symlink("/tmp/his", inTmp.c_str()) == 0 ? 0 : 1;
          }) != 0)
        return 76;
      // Each failed check sets its own bit, 1, 2, 4 or 8, so the parent can tell which one failed;
      // codes of 16 or more mean the child ended some other way.
      int faults = 0;
      SingleCopyLock first;
      // Both locks are in one process: the first takes the lock, and the second must see it held.
      if (first.Check() != SingleCopyCheck::Alone)
        faults |= 1;
      SingleCopyLock second;
      if (second.Check() != SingleCopyCheck::AnotherCopy)
        faults |= 2;
      struct stat info {};
      // The lock must be in the private .cache/quilmet of the home folder.
      if (lstat((home + "/.cache/quilmet/Quilmet.lock").c_str(), &info) != 0 ||
          lstat((home + "/.cache/quilmet").c_str(), &info) != 0 || (info.st_mode & 0777) != 0700)
        faults |= 4;
      // Nothing was put into the other user's /tmp place.
      if (fs::exists(inTmp + "/Quilmet.lock"))
        faults |= 8;
      return faults;
    });
    if (code == 77)
      GTEST_SKIP() << "the system allows no private mounts, needed for a /tmp of the test's own";
    const char *what = asLink ? "a link of his" : "a folder of his";
    EXPECT_EQ(code & 1, 0) << what << ": the first copy took no lock";
    EXPECT_EQ(code & 2, 0) << what << ": a second copy was not told";
    EXPECT_EQ(code & 4, 0) << what << ": no private lock folder in the home folder";
    EXPECT_EQ(code & 8, 0) << what << ": the lock went into his folder";
    EXPECT_LT(code, 16) << what << ": exit code " << code;
  }
}

// The runtime folder cannot be made (XDG_RUNTIME_DIR names a missing folder): the lock is taken in
// the second place, made private, and a second copy is still told.
TEST(SingleCopy, FallsBackWhenTheRuntimeFolderCannotBeUsed) {
  test::TempDir dir;
  // The first place's parent is missing, so the lock falls to the second place, which is made with
  // mode 0700.
  const std::vector<LockFolder> folders{dir / "missing/quilmet", dir / "quilmet-tmp"};
  SingleCopyLock first(folders);
  ASSERT_EQ(first.Check(), SingleCopyCheck::Alone);
  struct stat info {};
  ASSERT_EQ(lstat((dir / "quilmet-tmp").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(dir / "quilmet-tmp/Quilmet.lock"));
  SingleCopyLock second(folders);
  EXPECT_EQ(second.Check(), SingleCopyCheck::AnotherCopy);

  // A copy whose runtime folder works still meets the lock held in the other place.
  SingleCopyLock third({dir / "runtime", dir / "quilmet-tmp"});
  EXPECT_EQ(third.Check(), SingleCopyCheck::AnotherCopy);
}

// A folder in a shared place could be someone else's: only a folder of this user that nobody else
// may write holds the lock. With no such folder there is no lock at all.
TEST(SingleCopy, NoUsableFolderGivesNoLock) {
  test::TempDir dir;
  fs::create_directory(dir / "private");
  fs::create_symlink(dir / "private", dir / "link");
  test::WriteFile(dir / "file", {1});
  fs::create_directory(dir / "shared");
  chmod((dir / "shared").c_str(), 0777);
  std::string foreign = "/"; // owned by root, which is someone else unless we are root
  if (geteuid() == 0) {
    foreign = dir / "foreign";
    fs::create_directory(foreign);
    // Handed to another user and group, so the folder is not this user's.
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }
  fs::create_directory(dir / "fifo");
  // A folder whose lock name is already taken by a fifo.
  ASSERT_EQ(mkfifo((dir / "fifo/Quilmet.lock").c_str(), 0600), 0);
  // Folders above it are checked as the registry's are: here one that anyone may write.
  fs::create_directory(dir / "open");
  chmod((dir / "open").c_str(), 0777);
  // Each of these alone must give NoLock: a missing parent, a link, a plain file, a world-writable
  // folder, a foreign owner, a fifo lock and a world-writable parent.
  for (const std::string &folder : {dir / "missing/quilmet", dir / "link", dir / "file",
                                    dir / "shared", foreign, dir / "fifo", dir / "open/quilmet"}) {
    SingleCopyLock lock({folder});
    EXPECT_EQ(lock.Check(), SingleCopyCheck::NoLock) << folder;
  }
  // The link was not followed into the private folder.
  EXPECT_FALSE(fs::exists(dir / "private/Quilmet.lock")) << "not through the link";
  EXPECT_FALSE(fs::exists(dir / "shared/Quilmet.lock"));
  // Under the open parent, the lock folder is not even made.
  EXPECT_FALSE(fs::exists(dir / "open/quilmet"));
}

TEST(PoolTimer, TickWithoutAnEngineDoesNotEndTheProgram) {
  keys::InitSharedState();
  // The shared state has no engine, so stirring throws, and the tick does not let that exception
  // out.
  EXPECT_THROW(keys::StirEntropyPool(), std::logic_error);
  EXPECT_NO_THROW(PoolTimerTick());
}

} // namespace
} // namespace quil::windows
