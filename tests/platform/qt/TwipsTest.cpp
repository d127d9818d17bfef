/*
 * Checks the conversions between twips and pixels and the placement of controls given in twips.
 * There are 1440 twips to an inch, so at 96 dpi 15 twips make one pixel, and results round to the
 * nearest pixel.
 */
#include "Twips.h"
#include "Window.h"
#include "WindowTestSupport.h"

#include <QPushButton>
#include <QWidget>

namespace quil::platform {
namespace {

struct Conversion {
  int twips;
  double dpi;
  int pixels;
};

TEST(TwipsTest, TwipsBecomePixelsAtTheLogicalDpi) {
  // Rounding to nearest: at 96 dpi, 7 twips are 0.47 px and give 0, while 8 twips are 0.53 px and
  // give 1. At 120 dpi, 975 twips are 81.25 px and give 81.
  const Conversion cases[] = {
      {1440, 96, 96}, {15, 96, 1},    {975, 96, 65},    {7900, 96, 527}, {7, 96, 0},
      {8, 96, 1},     {975, 120, 81}, {1440, 144, 144}, {0, 96, 0},      {3140, 96, 209},
  };
  for (const Conversion &c : cases)
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
}

TEST(TwipsTest, PixelsBecomeTwipsAtTheLogicalDpi) {
  EXPECT_EQ(PixelsToTwips(1, 96), 15);
  EXPECT_EQ(PixelsToTwips(1920, 96), 28800);
  EXPECT_EQ(PixelsToTwips(81, 120), 972);
}

TEST(TwipsTest, CentringRoundsHalvesToEven) {
  // The offset is (screen - window) / 2 with halves going to the even neighbour: 101 gives 50.5
  // and becomes 50, 103 gives 51.5 and becomes 52, and a window wider than the screen gives -1.5
  // and becomes -2.
  struct Case {
    int screen, window, offset;
  } cases[] = {{28800, 7900, 10450}, {101, 0, 50}, {103, 0, 52}, {7900, 7900, 0}, {100, 103, -2}};
  for (const Case &c : cases)
    EXPECT_EQ(CentredOffset(c.screen, c.window), c.offset) << c.screen << " - " << c.window;
}

TEST(TwipsTest, ControlsThatTouchInTwipsTouchInPixels) {
  QWidget window;
  QPushButton first(&window), second(&window);
  PlaceControl(first, {0, 0, 975, 495});
  PlaceControl(second, {975, 0, 975, 495});
  EXPECT_EQ(first.geometry().right() + 1, second.geometry().left());
  // The width is expected as the difference of both edges converted, so the edges round together
  // and cannot open a gap or an overlap between the two buttons.
  EXPECT_EQ(second.width(), TwipsToPixelsX(second, 1950) - TwipsToPixelsX(second, 975));
  EXPECT_EQ(first.height(), TwipsToPixelsY(first, 495));
}

} // namespace
} // namespace quil::platform
