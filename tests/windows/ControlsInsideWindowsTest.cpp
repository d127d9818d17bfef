// Every window of the suite, shown in each state its operations put it in: each visible control
// lies whole inside the window's client area and inside the control that holds it, and the main
// window's verification report shows whole without scrolling.
#include "CalendarForm.h"
#include "DigestForm.h"
#include "KeyChooser.h"
#include "KeyManager.h"
#include "KeysTestSupport.h"
#include "MainWindow.h"
#include "MainWindowLogic.h"
#include "PasswordPrompt.h"
#include "ScriptedDialogs.h"
#include "TextWindow.h"
#include "TimeTestSupport.h"
#include "Twips.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace quil::windows {
namespace {

namespace fs = std::filesystem;
using keys::Shared;
using keys::test::Bytes;
using test::Find;

// A control's name for the failure messages: its object name, or its class within its holder's.
std::string NameOf(const QWidget &control) {
  if (!control.objectName().isEmpty())
    return control.objectName().toStdString();
  std::string name = control.metaObject()->className();
  if (const QWidget *holder = control.parentWidget(); holder != nullptr && !holder->isWindow())
    name += " in " + NameOf(*holder);
  return name;
}

// The controls named in outOfSight are meant to lie wholly beyond the window's edge (the report
// box below the main window at its normal height); every other visible control lies whole inside.
void ExpectControlsInside(const QWidget &window, const std::set<std::string> &outOfSight = {}) {
  const QRect client = window.rect();
  int checked = 0;
  for (const QWidget *control : window.findChildren<QWidget *>()) {
    if (control->isWindow() || !control->isVisible())
      continue;
    ++checked;
    const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
    bool hidden = false;
    for (const QWidget *c = control; c != &window; c = c->parentWidget())
      hidden = hidden || outOfSight.count(c->objectName().toStdString()) != 0;
    if (hidden) {
      EXPECT_FALSE(place.intersects(client)) << NameOf(*control) << " shows partly";
      continue;
    }
    EXPECT_TRUE(client.contains(place))
        << NameOf(*control) << " at " << place.x() << "," << place.y() << " " << place.width()
        << "x" << place.height() << " is cut by the window's " << client.width() << "x"
        << client.height() << " client area";
    const QWidget *holder = control->parentWidget();
    if (holder != &window) {
      EXPECT_TRUE(holder->rect().contains(control->geometry()))
          << NameOf(*control) << " reaches past " << NameOf(*holder);
    }
  }
  EXPECT_GT(checked, 0) << "no visible control";
}

class ControlsInsideWindowsTest : public keys::test::KeysTest {
protected:
  void SetUp() override {
    KeysTest::SetUp();
    fs::create_directories(program.path() / "KEY");
    fs::create_directories(program.path() / "sys");
    alice = Put("KEY/张三.key", MakeKey(1, "alice-pw"));
    // Every field full, so that the report's last line wraps over several lines of the box.
    keys::HolderFields wordy = Holder();
    wordy.OtherInfo = {Repeat("北", 50), Repeat("京", 50), Repeat("上", 50), Repeat("海", 50),
                       Repeat("广州深圳", 58)};
    wordyKey = Put("KEY/张三二.key", keys::BuildKeyRecord(wordy, PrivateKeyFrom(2), "alice-pw"));
  }
  static std::string Repeat(const std::string &text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i)
      repeated += text;
    return repeated;
  }
  void TearDown() override {
    windows_.clear();
    KeysTest::TearDown();
  }

  template <class Window> Window &Keep(std::unique_ptr<Window> window) {
    Window &kept = *window;
    windows_.push_back(std::move(window));
    return kept;
  }

  MainWindow &ShowMainWindow() {
    auto &window = Keep(std::make_unique<MainWindow>(
        dialogs,
        MainWindowLinks{{}, {}, [](QWidget &) { Shared().EnteredPassword = "alice-pw"; }, {}}));
    window.SetStartSize();
    window.CentreAndShow();
    window.ShowBanner();
    window.LayOutButtonRow();
    return window;
  }

  QPushButton *MainButton(MainWindow &window, int n) {
    return Find<QPushButton>(window, MainWindowButtonNames[n - 1]);
  }

  // Signs a new document with key and verifies the signature: the window shows the report.
  MainWindow &ShowReport(const std::string &key) {
    const std::string document = program / ("合同" + std::to_string(++documents) + ".txt");
    test::WriteFile(document, Bytes(300, 'x'));
    MainWindow &window = ShowMainWindow();
    dialogs = test::ScriptedDialogs();
    dialogs.Answer(document).Answer(key);
    MainButton(window, 3)->click();
    dialogs.Answer(document + ".qs");
    MainButton(window, 4)->click();
    EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"文件签名完成"});
    EXPECT_TRUE(Find<QWidget>(window, "report")->isVisible());
    return window;
  }

  keys::KeyManagerForm &ShowKeyManager() {
    auto &window =
        Keep(std::make_unique<keys::KeyManagerForm>(dialogs, program.path().string(), [] {}));
    window.Open();
    return window;
  }

  test::ScriptedDialogs dialogs;
  std::string alice;
  std::string wordyKey;
  int documents = 0;
  timecal::test::FakeClock clock{{2026, 12, 13, 1, 0, 0, 789}, std::chrono::hours(8)};
  std::string chosenKey;
  std::string password;

private:
  std::vector<std::unique_ptr<QWidget>> windows_;
};

TEST_F(ControlsInsideWindowsTest, EveryVisibleControlLiesWholeInsideItsWindow) {
  struct Case {
    const char *window;
    std::function<QWidget &()> show;
    std::set<std::string> outOfSight;
  } cases[] = {
      {"main window, started", [&]() -> QWidget & { return ShowMainWindow(); }, {}},
      {"main window, full progress bar",
       [&]() -> QWidget & {
         MainWindow &window = ShowMainWindow();
         window.ShowProgressFrame();
         window.SetProgressWidth(ProgressBarFullWidth);
         return window;
       },
       {}},
      {"main window, verification report", [&]() -> QWidget & { return ShowReport(alice); }, {}},
      {"main window, normal height after a report",
       [&]() -> QWidget & {
         MainWindow &window = ShowReport(alice);
         window.SetWindowHeight(NormalHeight);
         return window;
       },
       {"report"}},
      {"text window",
       [&]() -> QWidget & {
         auto &window = Keep(std::make_unique<TextWindow>(dialogs, TextWindowLinks{}));
         window.Open();
         return window;
       },
       {}},
      {"key manager, entry mode", [&]() -> QWidget & { return ShowKeyManager(); }, {}},
      {"key manager, view mode",
       [&]() -> QWidget & {
         keys::KeyManagerForm &window = ShowKeyManager();
         dialogs.Answer(alice);
         Find<QPushButton>(window, keys::KeyManagerButtonNames[1])->click();
         return window;
       },
       {}},
      {"digest tool",
       [&]() -> QWidget & {
         auto &window =
             Keep(std::make_unique<digest::DigestForm>(dialogs, program.path().string()));
         window.Open("");
         window.show();
         return window;
       },
       {}},
      {"time tool",
       [&]() -> QWidget & {
         auto &window = Keep(std::make_unique<timecal::CalendarForm>(
             dialogs, program.path().string(), clock, timecal::TimeServerList({"127.0.0.1"}, 37)));
         window.Open();
         return window;
       },
       {}},
      {"key chooser",
       [&]() -> QWidget & {
         auto &window = Keep(
             std::make_unique<keys::KeyChooserForm>(chosenKey, program.path().string(), dialogs));
         window.show();
         return window;
       },
       {}},
      {"password prompt",
       [&]() -> QWidget & {
         auto &window =
             Keep(std::make_unique<keys::PasswordPromptForm>(password, program.path().string()));
         window.show();
         return window;
       },
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.window);
    QWidget &window = c.show();
    ASSERT_TRUE(window.isVisible());
    ExpectControlsInside(window, c.outOfSight);
  }
}

TEST_F(ControlsInsideWindowsTest, TheVerificationReportShowsWholeWithoutScrolling) {
  for (const std::string &key : {alice, wordyKey}) {
    SCOPED_TRACE(key);
    MainWindow &window = ShowReport(key);
    QCoreApplication::processEvents();
    auto *report = Find<QTextEdit>(window, "report");
    EXPECT_NE(report->toPlainText().indexOf(QStringLiteral("签名验证正确！")), -1);
    EXPECT_EQ(report->verticalScrollBar()->maximum(), 0) << "the report scrolls";
    EXPECT_LE(report->document()->size().height(), report->viewport()->height());
    ExpectControlsInside(window);
    window.close();
  }
}

} // namespace
} // namespace quil::windows
