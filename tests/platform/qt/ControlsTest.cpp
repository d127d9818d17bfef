/*
 * Tests the window helpers and basic controls: fixed windows sized in twips and centred on the
 * screen, the icon read from the sys folder, select-all on focus for both kinds of text box,
 * password masking, the interval timer and the line-break conversion for display. Each test builds
 * its own widgets, and the focus tests show a real window and wait until it is active.
 */
#include "Controls.h"
#include "TestSupport.h"
#include "Twips.h"
#include "Window.h"
#include "WindowTestSupport.h"

#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>

namespace quil::platform {
namespace {

TEST(WindowTest, FixedWindowHasOnlyACloseBoxAndCannotBeResized) {
  QWidget window;
  SetUpFixedWindow(window);
  SetWindowSizeTwips(window, 7900, 3500);
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  // Reading the size back is exact to the pixel.
  EXPECT_NEAR(WindowWidthTwips(window), 7900, PixelsToTwipsX(window, 1));
  EXPECT_NEAR(WindowHeightTwips(window), 3500, PixelsToTwipsY(window, 1));
  // The widget's own height leaves out the frame, so the frame's twips come off the 3500 before
  // converting to pixels.
  EXPECT_EQ(window.height(), TwipsToPixelsY(window, 3500 - FrameHeightTwips));
}

TEST(WindowTest, CentresItsOuterSizeOnTheScreen) {
  QWidget window;
  SetUpFixedWindow(window);
  SetWindowSizeTwips(window, 4410, 1005);
  CentreOnScreen(window);
  const QRect screen = window.screen()->geometry();
  // The expected position is worked out in twips from the screen and the outer window size, then
  // turned into pixels and offset by the screen's origin, for screens that do not start at 0,0.
  const int left = CentredOffset(PixelsToTwipsX(window, screen.width()), WindowWidthTwips(window));
  const int top = CentredOffset(PixelsToTwipsY(window, screen.height()), WindowHeightTwips(window));
  EXPECT_EQ(window.pos(), QPoint(screen.x() + TwipsToPixelsX(window, left),
                                 screen.y() + TwipsToPixelsY(window, top)));
  EXPECT_GT(window.x(), 0);
}

class WindowIconTest : public testing::Test {
protected:
  // The icon is read from sys/qtk.ico under the folder given, so sys must exist before an icon is
  // saved into it.
  WindowIconTest() { std::filesystem::create_directory(folder.path() / "sys"); }
  std::string IconPath() const { return folder / "sys/qtk.ico"; }
  test::TempDir folder;
  QWidget window;
};

TEST_F(WindowIconTest, TakesTheIconFromTheSysFolder) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(IconPath()), "ICO"));
  SetWindowIconFromProgramFolder(window, folder.path().string());
  const QImage shown = window.windowIcon().pixmap(16, 16).toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::red));
}

TEST_F(WindowIconTest, KeepsTheIconWhenTheFileIsMissingOrEmpty) {
  // The cache key identifies the current icon, so an unchanged key shows neither the missing nor
  // the empty file replaced it.
  const qint64 before = window.windowIcon().cacheKey();
  SetWindowIconFromProgramFolder(window, folder.path().string());
  EXPECT_EQ(window.windowIcon().cacheKey(), before);
  test::WriteFile(IconPath(), {});
  SetWindowIconFromProgramFolder(window, folder.path().string());
  EXPECT_EQ(window.windowIcon().cacheKey(), before);
}

// Two boxes in a shown window, so that the focus can move from one to the other.
template <class Box> class SelectOnFocusTest : public testing::Test {
protected:
  SelectOnFocusTest() : layout(&window) {
    layout.addWidget(&other);
    layout.addWidget(&box);
    SetText("请输入收件人 key");
    window.show();
    window.activateWindow();
    // Focus only moves within an active window; starting the focus on the other box means the
    // tested box is entered fresh.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    other.setFocus();
  }
  // if constexpr keeps the setText call from being compiled for the multi-line box, which is
  // filled through setPlainText instead.
  void SetText(const QString &text) {
    if constexpr (std::is_same_v<Box, TextBox>)
      box.setText(text);
    else
      box.setPlainText(text);
  }
  QString Selected() const {
    if constexpr (std::is_same_v<Box, TextBox>)
      return box.selectedText();
    else
      return box.textCursor().selectedText();
  }
  QWidget window;
  QVBoxLayout layout;
  TextBox other;
  Box box;
};

using BoxTypes = testing::Types<TextBox, MultiLineTextBox>;
TYPED_TEST_SUITE(SelectOnFocusTest, BoxTypes);

TYPED_TEST(SelectOnFocusTest, SelectsAllTextWhenTabbedInto) {
  ASSERT_TRUE(this->other.hasFocus());
  QTest::keyClick(&this->other, Qt::Key_Tab);
  ASSERT_TRUE(this->box.hasFocus());
  EXPECT_EQ(this->Selected(), QStringLiteral("请输入收件人 key"));
}

TYPED_TEST(SelectOnFocusTest, SelectsAllTextWhenClickedInto) {
  QWidget *target = &this->box;
  if constexpr (std::is_same_v<TypeParam, MultiLineTextBox>)
    target = this->box.viewport();
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(this->box.hasFocus());
  EXPECT_EQ(this->Selected(), QStringLiteral("请输入收件人 key"));
  // A second click inside the focused box places the cursor as usual.
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
  // Only the click that brings focus selects all; the next one clears the selection.
  EXPECT_TRUE(this->Selected().isEmpty());
}

TEST(PasswordBoxTest, ShowsAStarForEveryCharacter) {
  TextBox box;
  SetPasswordMask(box);
  box.setText(QStringLiteral(" 口令 a"));
  // Spaces are masked too: one star each for the two spaces, the two characters and the a, while
  // text() keeps the real value.
  EXPECT_EQ(box.displayText(), QStringLiteral("*****"));
  EXPECT_EQ(box.text(), QStringLiteral(" 口令 a"));
}

TEST(IntervalTimerTest, IntervalZeroIsOffAndAnyOtherIntervalTicks) {
  IntervalTimer timer;
  QSignalSpy ticks(&timer, &IntervalTimer::Tick);
  timer.SetInterval(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 2; }));
  timer.SetInterval(0);
  EXPECT_EQ(timer.Interval(), 0);
  const qsizetype stopped = ticks.count();
  QTest::qWait(30);
  // Thirty milliseconds with the interval at zero bring no further tick.
  EXPECT_EQ(ticks.count(), stopped);
}

TEST(DisplayTextTest, LineBreaksBecomeLfForDisplayAndCrLfBack) {
  struct Case {
    std::string text;
    QString display;
  } cases[] = {{"一\r\n二", QStringLiteral("一\n二")},
               {"a\r\n\r\nb\r\n", QStringLiteral("a\n\nb\n")},
               {"no break", QStringLiteral("no break")}};
  for (const Case &c : cases) {
    EXPECT_EQ(ToDisplayText(c.text), c.display);
    EXPECT_EQ(FromDisplayText(c.display), c.text);
  }
  // Bare LF and CRLF mixed come back with every break as CRLF, the existing CRLF not doubled.
  EXPECT_EQ(FromDisplayText(QStringLiteral("a\r\nb\nc")), "a\r\nb\r\nc");
}

} // namespace
} // namespace quil::platform
