#include "CommandButton.h"

#include "Controls.h"
#include "Window.h"

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace quil::platform {
namespace {

int Distance(const QColor &a, const QColor &b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

// Pixels of area within tolerance of colour.
int CountNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      count += Distance(image.pixelColor(x, y), colour) <= tolerance ? 1 : 0;
  return count;
}

// The bounding box of the pixels within tolerance of colour.
QRect Extent(const QImage &image, const QRect &area, const QColor &colour, int tolerance) {
  QRect extent;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (Distance(image.pixelColor(x, y), colour) <= tolerance)
        extent |= QRect(x, y, 1, 1);
  return extent;
}

// A button of the main window's size in a window whose fore colour is one no caption should
// take, the way the main window sets its own fore colour.
class CommandButtonTest : public testing::TestWithParam<bool> {
protected:
  CommandButtonTest() {
    SetUpFixedWindow(window);
    SetForeColour(window, WindowFore);
    window.resize(200, 100);
  }

  QImage Render(CommandButton &button) {
    button.setGeometry(10, 10, 65, 33);
    return button.grab().toImage();
  }
  // Inside the two-pixel 3D edge.
  static QRect Inside(const QImage &image) { return image.rect().adjusted(2, 2, -3, -3); }

  const QColor WindowFore{200, 0, 0};
  const QColor ButtonText = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
  QWidget window;
};

const QColor LightBlue(192, 192, 255);

QColor BackColour(bool lightBlue) {
  return lightBlue ? LightBlue : PlatformColour(SystemColour::InactiveBorder);
}

TEST_P(CommandButtonTest, IsFilledFlatWithItsBackColourEnabledOrDisabled) {
  const QColor back = BackColour(GetParam());
  CommandButton button(QStringLiteral("文件加密"), back, &window);
  for (bool enabled : {true, false}) {
    button.setEnabled(enabled);
    const QImage image = Render(button);
    const QRect inside = Inside(image);
    // The rows above and below the caption and the columns beside it: a style's gradient or
    // bevel shading would change them.
    for (const QRect &band : {QRect(inside.left(), inside.top(), inside.width(), 3),
                              QRect(inside.left(), inside.bottom() - 2, inside.width(), 3),
                              QRect(inside.left(), inside.top(), 3, inside.height()),
                              QRect(inside.right() - 2, inside.top(), 3, inside.height())})
      EXPECT_EQ(CountNear(image, band, back, 0), band.width() * band.height())
          << "enabled " << enabled << ", band " << band.x() << "," << band.y();
  }
}

TEST_P(CommandButtonTest, CaptionIsInTheButtonTextColourNotTheWindowsForeColour) {
  CommandButton button(QStringLiteral("文件加密"), BackColour(GetParam()), &window);
  const QImage image = Render(button);
  EXPECT_GE(CountNear(image, Inside(image), ButtonText, 30), 15);
  EXPECT_EQ(CountNear(image, Inside(image), WindowFore, 90), 0);
}

TEST_P(CommandButtonTest, DisabledCaptionIsGreyedAndEngraved) {
  CommandButton button(QStringLiteral("文件加密"), BackColour(GetParam()), &window);
  const QColor back = BackColour(GetParam());
  // Readable, and told apart from both the enabled caption and the back colour.
  EXPECT_GE(Distance(button.DisabledCaptionColour(), ButtonText), 48);
  EXPECT_GE(Distance(button.DisabledCaptionColour(), back), 48);

  button.setEnabled(false);
  const QImage image = Render(button);
  const QRect inside = Inside(image);
  EXPECT_EQ(CountNear(image, inside, ButtonText, 30), 0) << "no caption pixel as when enabled";
  EXPECT_GE(CountNear(image, inside, button.DisabledCaptionColour(), 12), 15);
  EXPECT_GE(CountNear(image, inside, button.EngravingColour(), 8), 5);
}

TEST_P(CommandButtonTest, PressedEdgeSinksAndCaptionMovesOnePixel) {
  CommandButton button(QStringLiteral("文件加密"), BackColour(GetParam()), &window);
  const QImage raised = Render(button);
  button.setDown(true);
  const QImage sunken = Render(button);
  EXPECT_NE(raised.pixelColor(0, 0), sunken.pixelColor(0, 0)) << "the edge turns dark at top left";
  const QRect up = Extent(raised, Inside(raised), ButtonText, 30);
  ASSERT_FALSE(up.isEmpty());
  EXPECT_EQ(Extent(sunken, Inside(sunken), ButtonText, 30), up.translated(1, 1));
}

INSTANTIATE_TEST_SUITE_P(BackColours, CommandButtonTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "LightBlue" : "InactiveBorder";
                         });

} // namespace
} // namespace quil::platform
