// Every window of the suite, shown in each state its operations put it in, in the font of a Latin
// locale and in the Chinese font of a Chinese one: each visible control lies whole inside the
// window's client area and inside the control that holds it, every banner shows its lines whole,
// and the main window's verification report shows its verdict without scrolling.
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

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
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

// The banners of the window, where it has one, show every line whole.
void ExpectBannerShowsWhole(const QWidget &window) {
  for (const auto *banner : window.findChildren<QTextEdit *>(QStringLiteral("banner")))
    if (banner->isVisible())
      test::ExpectLinesShowWhole(*banner);
}

// The fonts that fontconfig gives the windows under C.UTF-8 and under zh_CN.UTF-8: the Chinese
// one's lines are taller for the same size.
const char *const WindowFonts[] = {"DejaVu Sans", "Noto Sans CJK SC"};

class ControlsInsideWindowsTest : public keys::test::KeysTest,
                                  public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    KeysTest::SetUp();
    QFont font = QApplication::font();
    font.setFamily(QString::fromUtf8(GetParam()));
    QApplication::setFont(font);
    ASSERT_EQ(QFontInfo(QApplication::font()).family(), QString::fromUtf8(GetParam()))
        << "the font is not installed";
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
    QApplication::setFont(applicationFont_);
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

  // Signs a new document with key and verifies the signature: the window shows the report. The
  // document's path is at least pathLength characters long.
  MainWindow &ShowReport(const std::string &key, std::size_t pathLength = 0) {
    std::string name = "合同" + std::to_string(++documents);
    const std::size_t length = QString::fromStdString(program / (name + ".txt")).size();
    if (length < pathLength)
      name += std::string(pathLength - length, 'x');
    const std::string document = program / (name + ".txt");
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
  const QFont applicationFont_ = QApplication::font();
};

INSTANTIATE_TEST_SUITE_P(Fonts, ControlsInsideWindowsTest, ::testing::ValuesIn(WindowFonts),
                         [](const ::testing::TestParamInfo<const char *> &font) {
                           QString name = QString::fromUtf8(font.param);
                           return name.remove(QLatin1Char(' ')).toStdString();
                         });

TEST_P(ControlsInsideWindowsTest, EveryVisibleControlLiesWholeInsideItsWindow) {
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
    ExpectBannerShowsWhole(window);
  }
}

// The verdict is in sight without scrolling, with long paths too; the whole report is, unless it
// is taller than the tallest window the screen holds.
TEST_P(ControlsInsideWindowsTest, TheVerificationReportShowsItsVerdictWithoutScrolling) {
  for (const std::size_t pathLength : {std::size_t{0}, std::size_t{200}})
    for (const std::string &key : {alice, wordyKey}) {
      SCOPED_TRACE(key + ", a document path of at least " + std::to_string(pathLength));
      MainWindow &window = ShowReport(key, pathLength);
      QCoreApplication::processEvents();
      auto *report = Find<QTextEdit>(window, "report");
      const QTextCursor verdict = report->document()->find(QStringLiteral("签名验证正确！"));
      ASSERT_FALSE(verdict.isNull());
      EXPECT_EQ(report->verticalScrollBar()->value(), 0);
      const QRectF line = report->document()->documentLayout()->blockBoundingRect(verdict.block());
      EXPECT_TRUE(QRectF(report->viewport()->rect()).contains(line))
          << "the verdict at " << line.y() << " to " << line.bottom() << " of "
          << report->viewport()->height();
      const int tallest = window.screen()->availableGeometry().height() -
                          (window.frameGeometry().height() - window.height());
      EXPECT_TRUE(report->verticalScrollBar()->maximum() == 0 || window.height() == tallest)
          << "the report scrolls in a window " << window.height() << " high, not " << tallest;
      ExpectControlsInside(window);
      window.close();
    }
}

} // namespace
} // namespace quil::windows
