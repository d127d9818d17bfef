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
  MainWindowTest() : window(dialogs, {[this] { return progress; }, [this] { ++stirs; }}) {}

  QPushButton *Button(int number) {
    return Find<QPushButton>(window, QStringLiteral("Command%1").arg(number).toLatin1());
  }
  int Label1Width() { return Find<QLabel>(window, "Label1")->width(); }
  int Pixels(int twips) { return platform::TwipsToPixelsX(window, twips); }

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
    const char *caption;
    QColor colour;
  } designs[] = {{"文件加密", lightBlue},      {"文件解密", lightBlue},
                 {"文件签名", inactiveBorder}, {"验证签名", inactiveBorder},
                 {"加密签名", lightBlue},      {"解密验证", lightBlue},
                 {"密钥管理", inactiveBorder}, {"文字加密", inactiveBorder}};
  for (int i = 0; i < 8; ++i) {
    QPushButton *button = Button(i + 1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(designs[i].caption)) << "Command" << i + 1;
    EXPECT_EQ(button->palette().color(QPalette::Button), designs[i].colour) << "Command" << i + 1;
    EXPECT_EQ(button->geometry(), QRect(Pixels(975 * i), 0, Pixels(975 * (i + 1)) - Pixels(975 * i),
                                        platform::TwipsToPixelsY(window, 495)))
        << "Command" << i + 1;
  }
  EXPECT_EQ(window.windowTitle(), QStringLiteral("启动中……"));
}

TEST_F(MainWindowTest, DisabledButtonsLookDifferentAndKeepTheirFlatColours) {
  const QColor lightBlue(192, 192, 255);
  const QColor inactiveBorder = PlatformColour(SystemColour::InactiveBorder);
  const QColor colours[8] = {lightBlue, lightBlue, inactiveBorder, inactiveBorder,
                             lightBlue, lightBlue, inactiveBorder, inactiveBorder};
  QImage enabled[8];
  for (int i = 0; i < 8; ++i)
    enabled[i] = Button(i + 1)->grab().toImage();
  window.TAB1();
  for (int i = 0; i < 8; ++i) {
    const QImage disabled = Button(i + 1)->grab().toImage();
    EXPECT_NE(disabled, enabled[i]) << "Command" << i + 1;
    for (const QImage &image : {enabled[i], disabled})
      EXPECT_EQ(image.pixelColor(3, 3), colours[i]) << "Command" << i + 1;
  }
}

TEST_F(MainWindowTest, TabOneDisablesAndTabTwoEnablesAllEightButtons) {
  window.TAB1();
  for (int i = 1; i <= 8; ++i)
    EXPECT_FALSE(Button(i)->isEnabled()) << "Command" << i;
  window.TAB2();
  for (int i = 1; i <= 8; ++i)
    EXPECT_TRUE(Button(i)->isEnabled()) << "Command" << i;
}

TEST_F(MainWindowTest, ReportBoxIsBelowTheNormalHeightAndInsideTheReportHeight) {
  auto *report = Find<QTextEdit>(window, "Text2");
  EXPECT_FALSE(report->isVisibleTo(&window)) << "hidden until the first report";
  const int width = window.width();
  EXPECT_GE(report->geometry().top(), window.height()) << "out of sight at 3,500";
  EXPECT_LT(Find<QLabel>(window, "Image1")->geometry().bottom(), window.height());

  window.SetWindowHeight(ReportHeight);
  EXPECT_LT(report->geometry().bottom(), window.height()) << "in sight at 6,300";
  EXPECT_EQ(window.width(), width);

  window.SetWindowHeight(NormalHeight);
  EXPECT_GE(report->geometry().top(), window.height());
}

TEST_F(MainWindowTest, BannerShowsTheTwoLinesInPlaceOfTheProgressFrame) {
  window.ShowProgressFrame();
  window.ShowBanner();
  auto *banner = Find<platform::MultiLineTextBox>(window, "Text1");
  EXPECT_EQ(banner->Text(), BannerText());
  for (QTextBlock line = banner->document()->begin(); line.isValid(); line = line.next())
    EXPECT_EQ(line.blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(banner->document()->blockCount(), 2);
  EXPECT_TRUE(banner->isReadOnly());
  EXPECT_TRUE(banner->isVisibleTo(&window));
  EXPECT_FALSE(Find<QFrame>(window, "Frame1")->isVisibleTo(&window));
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
  auto *banner = Find<QTextEdit>(window, "Text1");
  auto expectNothingSelected = [&](const char *when) {
    EXPECT_FALSE(banner->hasFocus()) << when;
    EXPECT_FALSE(banner->textCursor().hasSelection()) << when;
  };
  EXPECT_TRUE(Button(1)->hasFocus());

  // TAB1 takes the focus from the button row.
  window.TAB1();
  expectNothingSelected("after TAB1");
  window.TAB2();
  expectNothingSelected("after TAB2");

  // The focus goes round the button row and never stops at the banner.
  Button(1)->setFocus();
  for (int press = 0; press < 10; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    expectNothingSelected("tabbing");
  }

  QTest::mouseClick(banner->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
  expectNothingSelected("after a click on the banner");
}

TEST_F(MainWindowTest, ShowsTheDecorationPictureOfTheProgramFolder) {
  const std::filesystem::path programFolder = std::filesystem::path(QUILMET_SYS_DIR).parent_path();
  const QImage built(QString::fromStdString((programFolder / "sys/decoration.png").string()));
  ASSERT_FALSE(built.isNull()) << "the build puts the picture into sys";
  auto *image1 = Find<QLabel>(window, "Image1");
  window.SetIconFromProgramFolder(programFolder.string());
  EXPECT_EQ(image1->pixmap().size(), built.size());
  EXPECT_TRUE(image1->hasScaledContents());

  MainWindow bare(dialogs, {});
  test::TempDir noPicture;
  bare.SetIconFromProgramFolder(noPicture.path().string());
  EXPECT_TRUE(Find<QLabel>(bare, "Image1")->pixmap().isNull());
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(MainWindowTest, ProgressFrameTakesTheBannersPlace) {
  window.ShowBanner();
  window.ShowProgressFrame();
  EXPECT_TRUE(Find<QFrame>(window, "Frame1")->isVisibleTo(&window));
  EXPECT_FALSE(Find<QTextEdit>(window, "Text1")->isVisibleTo(&window));
  window.HideProgressFrame();
  EXPECT_FALSE(Find<QFrame>(window, "Frame1")->isVisibleTo(&window));
  EXPECT_TRUE(Find<QTextEdit>(window, "Text1")->isVisibleTo(&window));
}

TEST_F(MainWindowTest, ProgressTickFollowsTheBlocksAndIgnoresAZeroTotal) {
  EXPECT_EQ(window.ProgressWidth(), 0);
  progress = {1, 4};
  window.Timer1Tick();
  EXPECT_EQ(window.ProgressWidth(), 1957);
  EXPECT_EQ(Label1Width(), Pixels(1957));

  progress = {0, 0};
  window.Timer1Tick();
  EXPECT_EQ(window.ProgressWidth(), 1957) << "a zero total leaves the bar as it is";

  progress = {4, 4};
  window.Timer1Tick();
  EXPECT_EQ(window.ProgressWidth(), ProgressBarFullWidth);
}

TEST_F(MainWindowTest, BarNeverShrinksDuringAnOperation) {
  progress.BlocksTotal = 37;
  int last = 0;
  for (progress.BlocksDone = 1; progress.BlocksDone <= 37; ++progress.BlocksDone) {
    window.Timer1Tick();
    ASSERT_GE(Label1Width(), last) << "block " << progress.BlocksDone;
    last = Label1Width();
  }
  EXPECT_EQ(window.ProgressWidth(), ProgressBarFullWidth);
}

TEST_F(MainWindowTest, TimersStartOffAndTickOnceGivenAnInterval) {
  EXPECT_EQ(window.Timer1().Interval(), 0);
  EXPECT_EQ(window.Timer2().Interval(), 0);
  EXPECT_EQ(Find<platform::IntervalTimer>(window, "Timer1"), &window.Timer1());
  EXPECT_EQ(Find<platform::IntervalTimer>(window, "Timer2"), &window.Timer2());

  progress = {3, 4};
  window.Timer1().SetInterval(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.ProgressWidth() == 5872; }));
  window.Timer1().SetInterval(0);

  window.Timer2().SetInterval(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return stirs >= 2; })) << "the pool timer stirs the pool";
  window.Timer2().SetInterval(0);
}

TEST_F(MainWindowTest, IsAFixedWindowWithTheBoxesOfTheDesign) {
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_TRUE(Find<QTextEdit>(window, "Text2")->isReadOnly());
  EXPECT_EQ(Find<QTextEdit>(window, "Text2")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Find<QLabel>(window, "Label1")->parentWidget(), Find<QFrame>(window, "Frame1"));
  EXPECT_EQ(Find<QLabel>(window, "Label1")->palette().color(QPalette::Window), QColor(0, 0, 255));
}

} // namespace
} // namespace quil::windows
