/*
 * Drives a real MainWindow built on scripted dialogs and checks its layout, colours, focus, cursor
 * and timers. The fixture hands the window a BlockProgress, which the window reads on each
 * progress tick. It also counts the calls the window makes to stir the pool. Tests therefore
 * change progress and then call ProgressTimerTick or let the timers run. Buttons are found by the
 * names in MainWindowButtonNames, numbered from 1. Twip sizes are turned into pixels through the
 * window's own conversion, so the checks hold at any screen density.
 */
#include "MainWindow.h"

#include "Controls.h"
#include "MainWindowLogic.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "Twips.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <filesystem>

namespace quil::windows {
namespace {

using platform::PlatformColour;
using platform::SystemColour;
using test::Find;

class MainWindowTest : public testing::Test {
protected:
  // The window gets two callbacks: the first returns the current progress for the bar, and the
  // second is called on each pool-timer tick, where it only counts.
  MainWindowTest() : window(dialogs, {[this] { return progress; }, [this] { ++stirs; }}) {}

  QPushButton *Button(int number) {
    return Find<QPushButton>(window, MainWindowButtonNames[number - 1]);
  }
  int ProgressBarWidth() { return Find<QLabel>(window, "progressBar")->width(); }
  int Pixels(int twips) { return platform::TwipsToPixelsX(window, twips); }

  // Declared before window, so dialogs, progress and stirs already exist when the window is built
  // and its callbacks capture this; members are initialized in declaration order.
  test::ScriptedDialogs dialogs;
  BlockProgress progress;
  int stirs = 0;
  MainWindow window;
};

TEST_F(MainWindowTest, EightButtonsInOneRowWithTheirCaptionsAndColours) {
  const QColor lightBlue(192, 192, 255);
  const QColor inactiveBorder = PlatformColour(SystemColour::InactiveBorder);
  ASSERT_NE(lightBlue, inactiveBorder);
  struct Design {
    const char *name;
    const char *caption;
    QColor colour;
  } designs[] = {
      {"fileEncrypt", "文件加密", lightBlue},     {"fileDecrypt", "文件解密", lightBlue},
      {"fileSign", "文件签名", inactiveBorder},   {"fileVerify", "验证签名", inactiveBorder},
      {"encryptAndSign", "加密签名", lightBlue},  {"decryptAndVerify", "解密验证", lightBlue},
      {"keyManager", "密钥管理", inactiveBorder}, {"textWindow", "文字加密", inactiveBorder}};
  for (int i = 0; i < 8; ++i) {
    // Found by the stable name that tests and tools use.
    QPushButton *button = Find<QPushButton>(window, designs[i].name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button, Button(i + 1));
    EXPECT_EQ(button->text(), QString::fromUtf8(designs[i].caption)) << MainWindowButtonNames[i];
    EXPECT_EQ(button->palette().color(QPalette::Button), designs[i].colour)
        << MainWindowButtonNames[i];
    // Each button spans 975 twips, so button i runs from 975·i to 975·(i+1). The width is a
    // difference of rounded ends, e.g. Pixels(1950) − Pixels(975) for the second button, so
    // rounding never adds up along the row.
    EXPECT_EQ(button->geometry(), QRect(Pixels(975 * i), 0, Pixels(975 * (i + 1)) - Pixels(975 * i),
                                        platform::TwipsToPixelsY(window, 495)))
        << MainWindowButtonNames[i];
  }
  EXPECT_EQ(window.windowTitle(), QStringLiteral("启动中……"));
}

TEST_F(MainWindowTest, DisabledButtonsLookDifferentAndKeepTheirFlatColours) {
  const QColor lightBlue(192, 192, 255);
  const QColor inactiveBorder = PlatformColour(SystemColour::InactiveBorder);
  const QColor colours[8] = {lightBlue, lightBlue, inactiveBorder, inactiveBorder,
                             lightBlue, lightBlue, inactiveBorder, inactiveBorder};
  QImage enabled[8];
  // Grabbed before disabling, so each button's look can be compared in both states.
  for (int i = 0; i < 8; ++i)
    enabled[i] = Button(i + 1)->grab().toImage();
  window.DisableCommands();
  for (int i = 0; i < 8; ++i) {
    const QImage disabled = Button(i + 1)->grab().toImage();
    EXPECT_NE(disabled, enabled[i]) << MainWindowButtonNames[i];
    // Pixel (3,3) lies inside the button face, so it shows that the flat background colour stays
    // the same whether the button is enabled or disabled.
    for (const QImage &image : {enabled[i], disabled})
      EXPECT_EQ(image.pixelColor(3, 3), colours[i]) << MainWindowButtonNames[i];
  }
}

TEST_F(MainWindowTest, DisableCommandsAndEnableCommandsActOnAllEightButtons) {
  window.DisableCommands();
  for (int i = 1; i <= 8; ++i)
    EXPECT_FALSE(Button(i)->isEnabled()) << MainWindowButtonNames[i - 1];
  window.EnableCommands();
  for (int i = 1; i <= 8; ++i)
    EXPECT_TRUE(Button(i)->isEnabled()) << MainWindowButtonNames[i - 1];
}

TEST_F(MainWindowTest, ReportBoxIsBelowTheNormalHeightAndInsideTheReportHeight) {
  auto *report = Find<QTextEdit>(window, "report");
  EXPECT_FALSE(report->isVisibleTo(&window)) << "hidden until the first report";
  const int width = window.width();
  EXPECT_GE(report->geometry().top(), window.height()) << "out of sight at 3,500";
  EXPECT_LT(Find<QLabel>(window, "picture")->geometry().bottom(), window.height());

  // ReportHeight only makes the window taller; the width checked below stays the same.
  window.SetWindowHeight(ReportHeight);
  EXPECT_LT(report->geometry().bottom(), window.height()) << "in sight at 6,300";
  EXPECT_EQ(window.width(), width);

  window.SetWindowHeight(NormalHeight);
  EXPECT_GE(report->geometry().top(), window.height());
}

TEST_F(MainWindowTest, BannerShowsTheTwoLinesInPlaceOfTheProgressFrame) {
  window.ShowProgressFrame();
  window.ShowBanner();
  auto *banner = Find<platform::MultiLineTextBox>(window, "banner");
  EXPECT_EQ(banner->Text(), BannerText());
  // Each line is centred; the blockCount check below makes sure there are exactly two lines.
  for (QTextBlock line = banner->document()->begin(); line.isValid(); line = line.next())
    EXPECT_EQ(line.blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(banner->document()->blockCount(), 2);
  EXPECT_TRUE(banner->isReadOnly());
  EXPECT_TRUE(banner->isVisibleTo(&window));
  EXPECT_FALSE(Find<QFrame>(window, "progressFrame")->isVisibleTo(&window));
  EXPECT_EQ(banner->geometry().topLeft(), QPoint(0, platform::TwipsToPixelsY(window, 550)));
  // The banner's bottom overlaps the picture's top and stays in front of it.
  QWidget *front = window.childAt(Pixels(100), platform::TwipsToPixelsY(window, 980));
  EXPECT_TRUE(front == banner || banner->isAncestorOf(front));
}

TEST_F(MainWindowTest, BannerNeverTakesTheFocusNorShowsSelected) {
  window.ShowBanner();
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto *banner = Find<QTextEdit>(window, "banner");
  auto expectNothingSelected = [&](const char *when) {
    EXPECT_FALSE(banner->hasFocus()) << when;
    EXPECT_FALSE(banner->textCursor().hasSelection()) << when;
  };
  // At start the focus rests on the first button.
  EXPECT_TRUE(Button(1)->hasFocus());

  // DisableCommands takes the focus from the button row.
  window.DisableCommands();
  expectNothingSelected("after DisableCommands");
  window.EnableCommands();
  expectNothingSelected("after EnableCommands");

  // The focus goes round the button row and never stops at the banner.
  Button(1)->setFocus();
  // Ten presses is more than the eight buttons, so the focus wraps around the row at least once.
  for (int press = 0; press < 10; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    expectNothingSelected("tabbing");
  }

  // A click inside the banner's viewport must neither focus it nor start a selection.
  QTest::mouseClick(banner->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
  expectNothingSelected("after a click on the banner");
}

TEST_F(MainWindowTest, ShowsTheDecorationPictureOfTheProgramFolder) {
  // QUILMET_SYS_DIR is the build's sys folder; its parent serves as the program folder that
  // SetIconFromProgramFolder looks into.
  const std::filesystem::path programFolder = std::filesystem::path(QUILMET_SYS_DIR).parent_path();
  const QImage built(QString::fromStdString((programFolder / "sys/decoration.png").string()));
  ASSERT_FALSE(built.isNull()) << "the build puts the picture into sys";
  auto *picture = Find<QLabel>(window, "picture");
  window.SetIconFromProgramFolder(programFolder.string());
  // The pixmap keeps the picture's own size, and the label scales it when painting.
  EXPECT_EQ(picture->pixmap().size(), built.size());
  EXPECT_TRUE(picture->hasScaledContents());

  // A second window with no callbacks and a folder with no picture: its label stays empty and no
  // message box is shown.
  MainWindow bare(dialogs, {});
  test::TempDir noPicture;
  bare.SetIconFromProgramFolder(noPicture.path().string());
  EXPECT_TRUE(Find<QLabel>(bare, "picture")->pixmap().isNull());
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(MainWindowTest, ProgressFrameTakesTheBannersPlace) {
  window.ShowBanner();
  window.ShowProgressFrame();
  EXPECT_TRUE(Find<QFrame>(window, "progressFrame")->isVisibleTo(&window));
  EXPECT_FALSE(Find<QTextEdit>(window, "banner")->isVisibleTo(&window));
  window.HideProgressFrame();
  EXPECT_FALSE(Find<QFrame>(window, "progressFrame")->isVisibleTo(&window));
  EXPECT_TRUE(Find<QTextEdit>(window, "banner")->isVisibleTo(&window));
}

// The busy cursor shows exactly while the progress bar does: shown twice, put away once, and the
// cursor is the user's again; the banner put back (as after every operation) puts it away too.
TEST_F(MainWindowTest, BusyCursorShowsWhileTheProgressBarDoes) {
  // Gives the override cursor's shape, or the arrow when no override is set.
  const auto cursor = [] {
    const QCursor *shown = QApplication::overrideCursor();
    return shown == nullptr ? Qt::ArrowCursor : shown->shape();
  };
  window.ShowProgressFrame();
  EXPECT_EQ(cursor(), Qt::BusyCursor);
  // Shown twice and then hidden once clears the override cursor entirely, so ShowProgressFrame
  // does not stack cursors.
  window.ShowProgressFrame();
  window.HideProgressFrame();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  window.ShowProgressFrame();
  window.ShowBanner();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Hiding again when no cursor is set leaves none.
  window.HideProgressFrame();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, ProgressTickFollowsTheBlocksAndIgnoresAZeroTotal) {
  EXPECT_EQ(window.ProgressWidth(), 0);
  // 1 of 4 blocks gives 1957 twips (7830/4 rounded down), and the label's pixel width is that
  // value converted.
  progress = {1, 4};
  window.ProgressTimerTick();
  EXPECT_EQ(window.ProgressWidth(), 1957);
  EXPECT_EQ(ProgressBarWidth(), Pixels(1957));

  progress = {0, 0};
  window.ProgressTimerTick();
  EXPECT_EQ(window.ProgressWidth(), 1957) << "a zero total leaves the bar as it is";

  // 4 of 4 reaches the full width.
  progress = {4, 4};
  window.ProgressTimerTick();
  EXPECT_EQ(window.ProgressWidth(), ProgressBarFullWidth);
}

TEST_F(MainWindowTest, BarNeverShrinksDuringAnOperation) {
  // 7830/37 is not a whole number, so rounding is exercised at every step.
  progress.BlocksTotal = 37;
  int last = 0;
  for (progress.BlocksDone = 1; progress.BlocksDone <= 37; ++progress.BlocksDone) {
    window.ProgressTimerTick();
    ASSERT_GE(ProgressBarWidth(), last) << "block " << progress.BlocksDone;
    last = ProgressBarWidth();
  }
  EXPECT_EQ(window.ProgressWidth(), ProgressBarFullWidth);
}

TEST_F(MainWindowTest, TimersStartOffAndTickOnceGivenAnInterval) {
  // Both timers start with interval 0, meaning stopped, and are child objects that can be found by
  // name.
  EXPECT_EQ(window.ProgressTimer().Interval(), 0);
  EXPECT_EQ(window.PoolTimer().Interval(), 0);
  EXPECT_EQ(Find<platform::IntervalTimer>(window, "progressTimer"), &window.ProgressTimer());
  EXPECT_EQ(Find<platform::IntervalTimer>(window, "poolTimer"), &window.PoolTimer());

  progress = {3, 4};
  window.ProgressTimer().SetInterval(1);
  // With a 1 ms interval the tick runs from the event loop; 3 of 4 gives 5872 twips.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.ProgressWidth() == 5872; }));
  window.ProgressTimer().SetInterval(0);

  window.PoolTimer().SetInterval(1);
  // At least two stirs show that the pool timer keeps ticking.
  EXPECT_TRUE(QTest::qWaitFor([&] { return stirs >= 2; })) << "the pool timer stirs the pool";
  window.PoolTimer().SetInterval(0);
}

TEST_F(MainWindowTest, IsAFixedWindowWithTheBoxesOfTheDesign) {
  // No minimize or maximize buttons, only close, and the minimum and maximum sizes are equal, so
  // the window is fixed.
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_TRUE(Find<QTextEdit>(window, "report")->isReadOnly());
  EXPECT_EQ(Find<QTextEdit>(window, "report")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The blue bar is a child of the progress frame, so hiding the frame hides the bar too.
  EXPECT_EQ(Find<QLabel>(window, "progressBar")->parentWidget(),
            Find<QFrame>(window, "progressFrame"));
  EXPECT_EQ(Find<QLabel>(window, "progressBar")->palette().color(QPalette::Window),
            QColor(0, 0, 255));
}

} // namespace
} // namespace quil::windows
