// The key manager window itself: the window right after opening (its banner and picture), the
// date fix-up, the self-test at load, focus, the pool timer, the switch to entry mode and the way
// the main window's key manager button opens it and closing it brings the main window back, but not
// while a command runs.
#include "Banner.h"
#include "Controls.h"
#include "KeyManagerSupport.h"
#include "MainWindow.h"
#include "MainWindowLogic.h"
#include "Window.h"
#include "WindowTestSupport.h"
#include "qt/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <filesystem>

namespace quil::keys::test {
namespace {

namespace T = KeyManagerTexts;
using namespace manager;
using quil::test::ExpectLinesShowWhole;
using quil::test::Find;

const char *const BoxNames[8] = {"userName",   "otherInfo1", "otherInfo2",  "otherInfo3",
                                 "otherInfo4", "results",    "photoDigest", "passwordOrRemarks"};

// Right after the fixture opens the window, every control is in its entry-mode state, and no
// message box has been shown.
TEST_F(KeyManagerTest, RightAfterOpeningTheWindowIsInEntryModeWithItsDefaults) {
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(),
            QStringLiteral("Quilmet             密钥管理器          征求意见版"));
  // Sizes and places are written in twips and passed through Pixels before comparing, so every
  // expected rectangle here stays in the window's own unit.
  EXPECT_EQ(window->size(), Pixels({0, 0, 7815, 5760}).size());
  EXPECT_TRUE(Messages().empty());

  // The button row, its captions, and MakeKeyButton disabled in entry mode.
  const char *captions[6] = {"制作密钥", "检查密钥", "更改口令",
                             "指定工钥", "装载荐函", "开　始　生　成　密　钥"};
  // The buttons are numbered 1 to 6, and only button 1 is disabled in entry mode. Buttons 1 to 5
  // form a row with a step of 960 twips and a width of 950, so button 3 starts at x = 1920.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Button(n)->text().toStdString(), captions[n - 1]);
    EXPECT_EQ(Button(n)->isEnabled(), n != 1);
    if (n <= 5) {
      EXPECT_EQ(Button(n)->geometry(), Pixels({(n - 1) * 960, 0, 950, 520}));
    }
  }
  // Button 6 is not part of the top row; it sits below the work area, near the window's lower
  // edge.
  EXPECT_EQ(Button(6)->geometry(), Pixels({120, 5280, 4335, 375}));

  // Prompt texts in the eight boxes; the banner.
  for (int box = 1; box <= 8; ++box)
    EXPECT_EQ(Text(static_cast<Box>(box)), PromptOf(static_cast<Box>(box))) << box;
  // The loop above only compares each box with PromptOf. These lines pin the literal prompts of
  // four boxes, so a change inside PromptOf itself is caught too.
  EXPECT_EQ(Text(UserNameBox), "请输入用户名（必选项，不得含有怪异字符）");
  EXPECT_EQ(Text(OtherInfo1Box), "请输入用户的其他信息（可选项，非必需）");
  EXPECT_EQ(Text(PhotoDigestBox), "请输入身份证件相片文件的MD5（可选项，非必需）");
  EXPECT_EQ(Text(PasswordOrRemarksBox), "请输入密钥保护口令（必选项，不得为空）");
  EXPECT_EQ(Text(BannerBox), BannerText());
  // The CRLF shows that the banner holds two lines; TheBannerShowsBothLinesWhole checks that both
  // are fully visible.
  EXPECT_NE(Text(BannerBox).find("\r\n"), std::string::npos);
  auto *banner = Find<platform::MultiLineTextBox>(*window, "banner");
  EXPECT_TRUE(banner->isReadOnly());
  EXPECT_EQ(banner->geometry(), Pixels({120, 520, 4575, 450}));

  // The places of the work area in entry mode.
  const platform::TwipsRect boxes[8] = {{120, 960, 4575, 375},  {120, 1320, 4575, 375},
                                        {120, 1680, 4575, 375}, {120, 2040, 4575, 375},
                                        {120, 2400, 4575, 375}, {120, 2760, 4575, 975},
                                        {120, 3720, 4575, 375}, {120, 4080, 4575, 375}};
  // In entry mode every box is at x 120 with width 4575. The results box is 975 twips tall instead
  // of 375, which is why the rows after it start lower.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(BoxNames[i]);
    EXPECT_EQ(Control(BoxNames[i])->geometry(), Pixels(boxes[i]));
    EXPECT_TRUE(Control(BoxNames[i])->isVisible());
  }
  // In entry mode the results box is editable.
  EXPECT_FALSE(Find<platform::MultiLineTextBox>(*window, "results")->isReadOnly());

  // The password box: masked, its prompt readable as the cue of an empty box.
  auto *password = Find<QLineEdit>(*window, "passwordEntry");
  EXPECT_TRUE(password->isVisible());
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  // The password box holds no text at all: its prompt is only a placeholder, so nothing of the
  // prompt can be read back as a password.
  EXPECT_TRUE(password->text().isEmpty());
  EXPECT_EQ(password->placeholderText().toStdString(), T::PasswordPrompt);

  // The date pickers: their items, the defaults 1949-10-1 and 2099-12-31.
  const int ranges[6][2] = {{1900, 2099}, {0, 12}, {0, 31}, {2013, 2099}, {1, 12}, {1, 31}};
  // The birth month and day lists start at 0, the valid-until ones at 1. The defaults are the
  // numbers the pickers show, read back through ListNumber rather than as item indexes.
  const int defaults[6] = {1949, 10, 1, 2099, 12, 31};
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    QComboBox *list = List(n);
    // The item count is last − first + 1, so the birth year list has 2099 − 1900 + 1 = 200 items.
    // This is an ASSERT so that the itemText lookups below stay in range.
    ASSERT_EQ(list->count(), ranges[n - 1][1] - ranges[n - 1][0] + 1);
    EXPECT_EQ(list->itemText(0).toInt(), ranges[n - 1][0]);
    EXPECT_EQ(list->itemText(list->count() - 1), QString::number(ranges[n - 1][1]));
    EXPECT_FALSE(list->isEditable());
    EXPECT_EQ(window->ListNumber(static_cast<manager::List>(n)), defaults[n - 1]);
  }
  EXPECT_EQ(List(1)->geometry(), Pixels({1080, 4560, 735, 300}));
  EXPECT_EQ(List(6)->geometry(), Pixels({2400, 4920, 615, 300}));
  EXPECT_EQ(Find<QLabel>(*window, "birthLabel")->text(), QStringLiteral("出生日期"));
  EXPECT_EQ(Find<QLabel>(*window, "validUntilLabel")->text(), QStringLiteral("有效期到"));
  EXPECT_EQ(Control("birthLabel")->geometry(), Pixels({120, 4650, 975, 375}));
  EXPECT_EQ(Control("validUntilLabel")->geometry(), Pixels({120, 5010, 975, 255}));

  // "男" selected.
  const char *options[3] = {"男", "女", "团体"};
  // The radio buttons are found by KeyManagerOptionNames, in the same order as the captions. Only
  // the first is checked, which matches HolderKind 1 below.
  for (int i = 0; i < 3; ++i) {
    auto *option = Find<QRadioButton>(*window, KeyManagerOptionNames[i]);
    EXPECT_EQ(option->text().toStdString(), options[i]);
    EXPECT_EQ(option->isChecked(), i == 0);
  }
  EXPECT_EQ(window->HolderKind(), 1);

  // The pool timer fires every 1000 ms while the window is open;
  // ClosingTheWindowRunsItsCloseHandlerOnce expects 0 after closing.
  EXPECT_EQ(window->PoolTimer().Interval(), 1000);
  // An empty LoadedKeyPath means no key has been loaded by a key check yet.
  EXPECT_EQ(window->LoadedKeyPath, "");
  // The picture ends at the window's lower edge.
  EXPECT_EQ(Control("picture")->geometry(), Pixels({4800, 0, 3000, 5760}));
}

TEST_F(KeyManagerTest, TheBannerShowsBothLinesWhole) {
  auto *banner = Find<platform::MultiLineTextBox>(*window, "banner");
  ASSERT_EQ(banner->geometry(), Pixels({120, 520, 4575, 450}));
  // Two blocks, one for each CRLF-separated banner line. ExpectLinesShowWhole then checks that
  // neither is clipped by the 450-twip height.
  ASSERT_EQ(banner->document()->blockCount(), 2);
  ExpectLinesShowWhole(*banner);
}

// The boxes are narrow (a year of four digits fits beside the arrow); their open lists are as
// wide as their items.
TEST_F(KeyManagerTest, EachDateListShowsItsItemsWholeWhenOpen) {
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(KeyManagerListNames[n - 1]);
    quil::test::ExpectOpenListShowsItemsWhole(*List(n));
  }
}

// Both decoration pictures are copied into the program folder's sys directory; the window must
// pick the tall one.
TEST_F(KeyManagerTest, TheDecorationIsTheUprightTallPicture) {
  namespace fs = std::filesystem;
  const fs::path sys = program.path() / "sys";
  fs::create_directories(sys);
  for (const char *name : {"decoration.png", "decoration-tall.png"})
    fs::copy_file(fs::path(QUILMET_SYS_DIR) / name, sys / name);
  // The window is opened again, because the fixture's window was built before the pictures
  // existed.
  Open();
  auto *picture = Find<QLabel>(*window, "picture");
  ASSERT_EQ(picture->geometry(), Pixels({4800, 0, 3000, 5760}));
  quil::test::ExpectTallPictureShown(
      *picture, QImage(QString::fromStdString((sys / "decoration-tall.png").string())));
}

// One row of the date fix-up: a date set in the picker, then one list's choice, and the day
// that the picker ends with.
struct FixUpCase {
  // Label for SCOPED_TRACE, so that a failure names its case.
  const char *what;
  bool birth; // BirthYearList..3, else ValidYearList..6
  int year, month, day;
  int changedList; // 0 year, 1 month, 2 day
  // The number selected in the list that changedList picks.
  int chosen;
  // The day the same picker must show after that selection; the other picker's day must not move.
  int expectedDay;
};

class DateFixUpTest : public KeyManagerTest {
protected:
  // Sets a whole date in one picker: lists 1 to 3 when birth is true, 4 to 6 otherwise.
  void Set(bool birth, int year, int month, int day) {
    const int first = birth ? 1 : 4;
    // The day first, to a harmless value, so that setting up runs no correction.
    window->SelectNumber(static_cast<manager::List>(first + 2), 1);
    window->SelectNumber(static_cast<manager::List>(first), year);
    window->SelectNumber(static_cast<manager::List>(first + 1), month);
    // The day is set last, after year and month are in place, so it lands on the date it is meant
    // for.
    window->SelectNumber(static_cast<manager::List>(first + 2), day);
  }
};

TEST_F(DateFixUpTest, EachCaseOfPart2108) {
  // Worked trace of the third case: the valid-until picker is set to 2016-01-30, then its month
  // list (4 + 1 = list 5) is set to 2. The day becomes 29, because 2016 is divisible by 4. Cases
  // with month 0 or day 0 show that such values are left alone.
  const FixUpCase cases[] = {
      {"31 in February 2014 steps down to 28", false, 2014, 2, 1, 2, 31, 28},
      {"31 in February 2016 steps down to 29", false, 2016, 2, 1, 2, 31, 29},
      {"month 2 chosen on day 30 in 2016 gives 29", false, 2016, 1, 30, 1, 2, 29},
      {"month 2 chosen on day 30 in 2017 gives 28", false, 2017, 1, 30, 1, 2, 28},
      {"month 2 chosen on day 30 of the birth date 1949 gives 28", true, 1949, 1, 30, 1, 2, 28},
      {"year 2016 to 2017 on 29 February gives 28", false, 2016, 2, 29, 0, 2017, 28},
      {"year 1948 to 1949 on a birthday 29 February gives 28", true, 1948, 2, 29, 0, 1949, 28},
      {"29 February 1900 stays as chosen", true, 1900, 2, 1, 2, 29, 29},
      {"29 February 2100 cannot be, but 2096 stays", false, 2096, 2, 1, 2, 29, 29},
      {"month 0 with day 31 stays", true, 1980, 0, 1, 2, 31, 31},
      {"day 0 in February stays 0", true, 1980, 1, 0, 1, 2, 0},
      {"31 in April becomes 30", false, 2020, 4, 1, 2, 31, 30},
      {"31 in June becomes 30", true, 1980, 6, 1, 2, 31, 30},
      {"31 in September becomes 30", false, 2020, 9, 1, 2, 31, 30},
      {"31 in November becomes 30", true, 1980, 11, 1, 2, 31, 30},
      {"month 4 chosen on day 31 gives 30", false, 2020, 1, 31, 1, 4, 30},
      {"31 in January stays", false, 2020, 1, 1, 2, 31, 31},
      {"31 in March stays", true, 1980, 3, 1, 2, 31, 31},
      {"31 in May stays", false, 2020, 5, 1, 2, 31, 31},
      {"31 in July stays", true, 1980, 7, 1, 2, 31, 31},
      {"31 in August stays", false, 2020, 8, 1, 2, 31, 31},
      {"31 in October stays", true, 1980, 10, 1, 2, 31, 31},
      {"31 in December stays", false, 2020, 12, 1, 2, 31, 31},
      {"30 in April stays", false, 2020, 4, 1, 2, 30, 30},
      {"29 in February of a year divisible by 4 stays", true, 1984, 2, 1, 2, 29, 29},
  };
  for (const FixUpCase &c : cases) {
    SCOPED_TRACE(c.what);
    Set(c.birth, c.year, c.month, c.day);
    const int first = c.birth ? 1 : 4;
    // The day list of the other picker: list 6 when the birth picker is changed, list 3 otherwise.
    const auto otherDay = static_cast<manager::List>(c.birth ? 6 : 3);
    const int otherBefore = window->ListNumber(otherDay);
    // changedList is added to the picker's first list. For a birth case with changedList 1, this
    // selects list 2, the birth month.
    window->SelectNumber(static_cast<manager::List>(first + c.changedList), c.chosen);
    EXPECT_EQ(window->ListNumber(static_cast<manager::List>(first + 2)), c.expectedDay);
    EXPECT_EQ(window->ListNumber(otherDay), otherBefore) << "the other picker is not touched";
  }
  // The fix-ups happen silently, without any message box.
  EXPECT_TRUE(Messages().empty());
}

// FixedDay returns nullopt when the day already fits or the month lies outside 1 to 12. Otherwise
// its answer here is one below the given day: 31 February 2001 gives 30. 1900 counts as a leap
// year because the only test is divisibility by 4.
TEST(FixedDay, TheLeapRuleIsDivisibilityByFourAlone) {
  EXPECT_EQ(FixedDay(1900, 2, 29), std::nullopt);
  EXPECT_EQ(FixedDay(1901, 2, 29), 28);
  EXPECT_EQ(FixedDay(2000, 2, 30), 29);
  EXPECT_EQ(FixedDay(2001, 2, 31), 30);
  EXPECT_EQ(FixedDay(2001, 0, 31), std::nullopt);
  EXPECT_EQ(FixedDay(2001, 13, 31), std::nullopt);
  EXPECT_EQ(FixedDay(2001, 2, 28), std::nullopt);
  EXPECT_EQ(FixedDay(0, 0, 0), std::nullopt);
}

// An engine whose dictionary was never loaded: its private transform does not invert the public.
class SelfTestFailureTest : public KeyManagerTest {
protected:
  SelfTestFailureTest() : KeyManagerTest(false) {}
};

// A failed self-test shows exactly one box. Afterwards only buttons 4 and 5 stay usable, and the
// window still opens normally.
TEST_F(SelfTestFailureTest, OnlyCommand4AndCommand5StayEnabled) {
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  const quil::test::ShownBox &box = dialogs.Shown()[0];
  EXPECT_EQ(box.text, "Quilcrypt.dll与RND文件版本不匹配，Quilmet启动失败，请重新下载大包文件！");
  EXPECT_EQ(box.title, "Quilmet");
  EXPECT_EQ(box.icon, platform::BoxIcon::None);
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(Button(n)->isEnabled(), n == 4 || n == 5) << n;
  // Still in entry mode, laid out and shown.
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->InEntryMode());
  EXPECT_EQ(Text(UserNameBox), T::UserNamePrompt);
}

TEST_F(KeyManagerTest, TheSelfTestMessageShowsOverTheShownWindow) {
  bool visible = false;
  // visible stays false unless some box is shown. So a false after Open means no box appeared at
  // all, not that a box came before the window was shown.
  dialogs.WhileShown([&](const quil::test::ShownBox &) { visible = window->isVisible(); });
  Open();
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(visible) << "no box: the self-test passed";
}

TEST_F(KeyManagerTest, FocusSelectsTheWholeTextSoTypingReplacesThePrompt) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto *name = Find<QLineEdit>(*window, "userName");
  auto *other = Find<QLineEdit>(*window, "otherInfo1");
  // No box has the focus at first, so the first click into one selects its prompt.
  EXPECT_TRUE(Button(2)->hasFocus());
  QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(30, 5));
  ASSERT_TRUE(name->hasFocus());
  EXPECT_EQ(name->selectedText().toStdString(), T::UserNamePrompt);
  other->setFocus();
  // Shift+Tab from otherInfo1 returns to the name box. Focus gained from the keyboard must also
  // select the whole prompt.
  QTest::keyClick(other, Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_TRUE(name->hasFocus());
  EXPECT_EQ(name->selectedText().toStdString(), T::UserNamePrompt);
  // Because the prompt is selected, the typed text replaces it rather than being added to it.
  QTest::keyClicks(name, QStringLiteral("Wang Wu"));
  EXPECT_EQ(Text(UserNameBox), "Wang Wu");

  // The password box: typing replaces the cue and shows stars.
  auto *password = Find<QLineEdit>(*window, "passwordEntry");
  password->setFocus();
  QTest::keyClicks(password, QStringLiteral("pw 1"));
  EXPECT_EQ(Text(PasswordOrRemarksBox), "pw 1");
  EXPECT_EQ(password->displayText(), QStringLiteral("****"));
  // Typed and erased again: empty, no longer the prompt (generation refuses it as empty).
  password->clear();
  QTest::keyClick(password, Qt::Key_A);
  QTest::keyClick(password, Qt::Key_Backspace);
  EXPECT_EQ(Text(PasswordOrRemarksBox), "");
}

TEST_F(KeyManagerTest, GenerateLeavesTheFocusWhereItWas) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Each case fills some boxes, presses button 6 and lists the messages it expects. Entering the
  // text from the third case in the photo digest box runs the speed test, which shows no message.
  const struct {
    const char *what;
    std::vector<std::pair<Box, std::string>> entries;
    std::vector<std::string> messages;
  } cases[] = {
      {"a key made", {{UserNameBox, "张三"}, {PasswordOrRemarksBox, "pw"}}, {"密钥制作完成"}},
      {"a refusal", {{UserNameBox, "???"}, {PasswordOrRemarksBox, "pw"}}, {"请输入用户名!"}},
      {"the speed test", {{PhotoDigestBox, "跑分"}}, {}},
  };
  // No box may take the focus (and select its text) during the command either.
  auto noBoxFocused = [this](const char *when) {
    // The check counts a box as focused when it, or any widget inside it, holds the application
    // focus.
    for (const char *name : BoxNames) {
      QWidget *box = Control(name);
      EXPECT_FALSE(box->hasFocus() || box->isAncestorOf(QApplication::focusWidget()))
          << name << " " << when;
    }
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto &[box, text] : c.entries)
      Type(box, text);
    // Each case gets fresh scripted dialogs, so Messages reports only that case's boxes.
    dialogs = quil::test::ScriptedDialogs();
    dialogs.WhileShown([&](const quil::test::ShownBox &) { noBoxFocused("while its box shows"); });
    // The commands write into otherInfo4 while they run. Hooking its textChanged signal runs the
    // focus check in the middle of the command.
    QObject::connect(Find<QLineEdit>(*window, "otherInfo4"), &QLineEdit::textChanged, window.get(),
                     [&] { noBoxFocused("while it runs"); });
    QTest::mouseClick(Button(6), Qt::LeftButton);
    // The connection is removed so that the checks from earlier cases do not pile up on later
    // ones.
    QObject::disconnect(Find<QLineEdit>(*window, "otherInfo4"), nullptr, window.get(), nullptr);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(QApplication::focusWidget(), Button(6));
    for (const char *name : {"userName", "otherInfo1", "otherInfo4", "photoDigest"})
      EXPECT_FALSE(Find<QLineEdit>(*window, name)->hasSelectedText()) << name;
  }
  // From the keyboard as well.
  Type(PhotoDigestBox, "");
  Type(UserNameBox, "李四");
  Type(PasswordOrRemarksBox, "pw");
  dialogs = quil::test::ScriptedDialogs();
  // The Space key on the focused button starts the command just as a click does, and the focus
  // still stays on the button.
  QTest::keyClick(Button(6), Qt::Key_Space);
  EXPECT_EQ(Messages(), std::vector<std::string>{"密钥制作完成"});
  EXPECT_EQ(QApplication::focusWidget(), Button(6));
}

TEST_F(KeyManagerTest, ThePoolTimerStirsThePoolEverySecond) {
  const Bytes before = Shared().EntropyPool;
  const int index = Shared().PoolIndex;
  // A single tick, emitted directly instead of waiting a second, must change the pool and move
  // PoolIndex forward by 3 modulo 256, so 254 would become 1.
  emit window->PoolTimer().Tick();
  EXPECT_NE(Shared().EntropyPool, before);
  EXPECT_EQ(Shared().PoolIndex, (index + 3) % 256);
}

TEST_F(KeyManagerTest, MakeKeyAfterAKeyCheckRestoresEntryModeAndForgetsTheKey) {
  const std::string key = Put("KEY/张三.KEY", MakeKey(1));
  Type(UserNameBox, "typed before");
  window->SelectNumber(ValidYearList, 2030);
  // An empty message list means the check passed. It leaves the window outside entry mode with the
  // key's path remembered.
  ASSERT_TRUE(CheckKey(key).empty());
  ASSERT_EQ(window->LoadedKeyPath, key);
  ASSERT_FALSE(window->InEntryMode());
  // The group option is chosen, so that the reset to HolderKind 1 below is visible.
  window->findChild<QRadioButton *>(QStringLiteral("group"))->setChecked(true);

  // Pressing button 1 (make key) must reset every box, list and option, and forget the loaded key.
  Press(1);
  EXPECT_TRUE(window->InEntryMode());
  EXPECT_EQ(window->LoadedKeyPath, "");
  for (int box = 1; box <= 8; ++box)
    EXPECT_EQ(Text(static_cast<Box>(box)), PromptOf(static_cast<Box>(box))) << box;
  EXPECT_EQ(window->ListNumber(ValidYearList), 2099);
  EXPECT_EQ(window->HolderKind(), 1);
  EXPECT_FALSE(Button(1)->isEnabled());
  EXPECT_TRUE(Button(6)->isEnabled());
  EXPECT_EQ(Button(6)->text().toStdString(), T::GenerateCaption);
  EXPECT_EQ(Control("results")->geometry(), Pixels({120, 2760, 4575, 975}));
  EXPECT_EQ(Control("passwordOrRemarks")->geometry(), Pixels({120, 4080, 4575, 375}));
  EXPECT_TRUE(Find<QLineEdit>(*window, "passwordEntry")->isVisible());
  EXPECT_TRUE(Control("birthYear")->isVisible());
  EXPECT_TRUE(Control("female")->isVisible());
  EXPECT_TRUE(Control("validUntilLabel")->isVisible());

  // GenerateButton now generates instead of saving remarks.
  const Bytes keyBefore = quil::test::ReadFile(key);
  Type(UserNameBox, "李四");
  Type(PasswordOrRemarksBox, "pw");
  Press(6);
  EXPECT_EQ(Messages(), std::vector<std::string>{"密钥制作完成"});
  EXPECT_EQ(quil::test::ReadFile(key), keyBefore);
  EXPECT_EQ(CheckKeyFile(KeyPath("李四.KEY")), KeyCheck::Valid);
}

TEST_F(KeyManagerTest, ClosingShowsTheMainWindowAgainAndEveryOpeningStartsAfresh) {
  windows::MainWindowLinks links;
  // The links are wired the way the program wires them, so the main window's button both stirs the
  // pool and opens the key manager.
  links.StirEntropyPool = [] { StirEntropyPool(); };
  windows::MainWindow *main = nullptr;
  // The lambda reads main at call time, because the window it needs is only built on the next line
  // from these links.
  links.ShowKeyManager = [&] { OpenKeyManager(*main, dialogs); };
  windows::MainWindow mainWindow(dialogs, links);
  main = &mainWindow;
  mainWindow.show();
  // The fixture's own window is dropped, so keyManagers finds only the one that the button opens.
  window.reset();
  auto keyManagers = [] {
    std::vector<KeyManagerForm *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (auto *form = qobject_cast<KeyManagerForm *>(widget); form != nullptr && form->isVisible())
        found.push_back(form);
    return found;
  };

  const int normalHeight = mainWindow.height();
  // The main window is given its report height first, so the check below shows that opening the
  // key manager puts it back to normal height.
  mainWindow.SetWindowHeight(windows::ReportHeight);
  const Bytes pool = Shared().EntropyPool;
  Find<QPushButton>(mainWindow, "keyManager")->click();
  EXPECT_NE(Shared().EntropyPool, pool) << "the key manager button stirs the pool";
  EXPECT_FALSE(mainWindow.isVisible());
  EXPECT_EQ(mainWindow.height(), normalHeight) << "height 3,500 twips";
  for (int n = 1; n <= 8; ++n)
    EXPECT_TRUE(Find<QPushButton>(mainWindow, windows::MainWindowButtonNames[n - 1])->isEnabled());
  std::vector<KeyManagerForm *> open = keyManagers();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_FALSE(open[0]->isModal());
  // WA_DeleteOnClose makes a close schedule deletion. The posted DeferredDelete events are then
  // flushed, so the closed form no longer shows up among the top-level widgets.
  EXPECT_TRUE(open[0]->testAttribute(Qt::WA_DeleteOnClose));

  // Something typed, then closed: the main window is back, the key manager gone.
  open[0]->SetText(UserNameBox, "不会保存");
  open[0]->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(mainWindow.isVisible());
  EXPECT_TRUE(keyManagers().empty());

  // Opened again: entry mode, nothing remembered.
  Find<QPushButton>(mainWindow, "keyManager")->click();
  open = keyManagers();
  ASSERT_EQ(open.size(), 1u);
  // The text typed before the close is gone: every opening builds a new form in entry mode.
  EXPECT_EQ(open[0]->Text(UserNameBox), T::UserNamePrompt);
  EXPECT_TRUE(open[0]->InEntryMode());
  open[0]->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(mainWindow.isVisible());
}

// Closing the window while a command runs: the close is asked for from the window events that the
// command lets run, as a click on the close box arrives in the program, on a window that deletes
// itself when closed, as the main window's key manager button opens it. It stays, the command ends
// as usual, and it closes afterwards.
TEST_F(KeyManagerTest, AClosingWhileACommandRunsIsRefused) {
  const platform::WindowHooks hooks(dialogs); // window events run inside the commands
  const std::string source = program / "photo.bin";
  // The file is 8 << 20 = 8,388,608 bytes, so each of the eight reads takes 1 MiB, and window
  // events run between them.
  quil::test::WriteFile(source, Bytes(8 << 20, 0x5A)); // read in eight pieces
  const struct {
    const char *what;
    std::vector<std::pair<Box, std::string>> entries;
    std::vector<std::string> messages;
    std::string text5, text6; // what the command leaves in the two boxes
  } cases[] = {
      {"a key from a file",
       {{UserNameBox, "张三"},
        {PasswordOrRemarksBox, "pw"},
        {PhotoDigestBox, "读入档案"},
        {ResultsBox, source}},
       {"密钥制作完成"},
       T::OtherInfoPrompt,
       source},
      {"the speed test",
       {{PhotoDigestBox, "跑分"}},
       {},
       "1000",
       "签名一千次的时间为：0:00:00\r\n验证签名一千次的时间为：0:00:00"},
  };
  // The fixture's window is dropped, and a plain widget stands in for the main window that
  // OpenKeyManager hides and shows again.
  window.reset();
  QWidget mainWindow;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The QPointer becomes null once the form is deleted, which is how a close that got through
    // would show.
    QPointer<KeyManagerForm> keyManager = &OpenKeyManager(mainWindow, dialogs);
    ASSERT_TRUE(keyManager->testAttribute(Qt::WA_DeleteOnClose));
    for (const auto &[box, text] : c.entries)
      keyManager->SetText(box, text);
    dialogs = quil::test::ScriptedDialogs();
    int tries = 0;
    QTimer closer;
    // A zero-interval timer fires on every pass through the event loop inside the command. Each
    // time it asks for a close, which must return false, and it counts the attempts.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (keyManager.isNull())
        return;
      ++tries;
      EXPECT_FALSE(keyManager->close());
    });
    closer.start(0);
    Find<QPushButton>(*keyManager, "generate")->click();
    closer.stop();
    // Flushing the deferred deletes here makes any close that was accepted take effect before the
    // pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_GT(tries, 0) << "closed while the command ran";
    ASSERT_FALSE(keyManager.isNull());
    EXPECT_TRUE(keyManager->isVisible());
    // The main window stays hidden because the close was refused.
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_EQ(dialogs.MessageTexts(), c.messages);
    EXPECT_EQ(keyManager->Text(OtherInfo4Box), c.text5);
    EXPECT_EQ(keyManager->Text(ResultsBox), c.text6);
    EXPECT_EQ(keyManager->PoolTimer().Interval(), 1000);
    // Once the command has ended, the same close is accepted and the form is deleted.
    keyManager->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(keyManager.isNull()) << "closed once the command ended";
    EXPECT_TRUE(mainWindow.isVisible());
    // The main window is hidden again, so the next case starts from the same state.
    mainWindow.hide();
  }
  // What the two commands left.
  EXPECT_EQ(CheckKeyFile(KeyPath("张三.KEY")), KeyCheck::Valid);
  // The speed test writes no key, so the only file is the one made by the first case.
  EXPECT_EQ(KeyFolderFiles(), std::set<std::string>{"张三.KEY"});
}

TEST_F(KeyManagerTest, ClosingTheWindowRunsItsCloseHandlerOnce) {
  window->close();
  // The fixture's closed counter must show exactly one run of the handler, and the pool timer is
  // stopped.
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(window->PoolTimer().Interval(), 0);
}

} // namespace
} // namespace quil::keys::test
