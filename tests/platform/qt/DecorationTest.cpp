/*
 * Tests how ShowDecorationPicture fills a label from the program folder: the wide picture
 * stretched over wide and square controls, the tall picture cut to the proportions of tall
 * controls, and the control left as it was when a picture is missing, empty or unreadable.
 * Pictures are saved as PNG under a temporary folder, and the label's grab is sampled near its
 * edges and centre.
 */
#include "Decoration.h"

#include "TestSupport.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <filesystem>
#include <gtest/gtest.h>

namespace quil::platform {
namespace {

class DecorationTest : public testing::Test {
protected:
  DecorationTest() {
    std::filesystem::create_directory(folder.path() / "sys");
    picture.resize(200, 60);
  }
  // Joining DecorationPicturePath to the temporary folder gives the file ShowDecorationPicture
  // will read for that program folder.
  QString PicturePath() const { return QString::fromStdString(folder / DecorationPicturePath); }

  test::TempDir folder;
  QLabel picture;
};

TEST_F(DecorationTest, ShowsThePictureStretchedOverTheWholeControl) {
  // Left half red, right half blue, far smaller than the control.
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The right two columns turn blue, so a stretched picture shows red over the control's left half
  // and blue over its right.
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x)
      image.setPixelColor(x, y, Qt::blue);
  ASSERT_TRUE(image.save(PicturePath(), "PNG"));

  ShowDecorationPicture(picture, folder.path().string());
  ASSERT_FALSE(picture.pixmap().isNull());
  const QImage shown = picture.grab().toImage();
  // Pixels two in from each corner show the 4 by 2 picture covers all 200 by 60 pixels, not only
  // its own size.
  EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(2, 57), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(197, 2), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(197, 57), QColor(Qt::blue));
}

// The tall picture: blue inside, a yellow band at top and bottom and a magenta band at each side,
// each a tenth of the picture; whichever bands a cut leaves show at the control's edges.
QImage BandedTallPicture() {
  // Eight rows of 80 and four columns of 40 are the tenth at each side; the corners stay yellow
  // because the row test comes first.
  QImage image(40, 80, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 40; ++x)
      if (y < 8 || y >= 72)
        image.setPixelColor(x, y, Qt::yellow);
      else if (x < 4 || x >= 36)
        image.setPixelColor(x, y, Qt::magenta);
  return image;
}

TEST_F(DecorationTest, TallControlsShowTheTallPictureCutToTheirProportions) {
  QImage wide(8, 2, QImage::Format_RGB32);
  wide.fill(Qt::red);
  ASSERT_TRUE(wide.save(PicturePath(), "PNG"));
  ASSERT_TRUE(
      BandedTallPicture().save(QString::fromStdString(folder / TallDecorationPicturePath), "PNG"));
  const QColor red(Qt::red), blue(Qt::blue), yellow(Qt::yellow), magenta(Qt::magenta);
  // The tall picture is 1:2. At 50 by 100 it fits uncut; 100 by 300 is narrower, so the sides are
  // cut past the magenta bands; 128 by 200 is wider than 1:2 yet taller than wide, so the yellow
  // bands are cut. A square control counts as wide.
  struct Case {
    const char *what;
    QSize size;
    QColor top, left, middle; // at the middle of the top edge, of the left edge, and the centre
  } cases[] = {
      {"wide: the wide picture stretched", {200, 60}, red, red, red},
      {"square: the wide picture", {60, 60}, red, red, red},
      {"as tall as the picture: uncut", {50, 100}, yellow, magenta, blue},
      {"narrower: the sides cut away", {100, 300}, yellow, blue, blue},
      {"less tall: top and bottom cut away", {128, 200}, blue, magenta, blue},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QLabel control;
    control.resize(c.size);
    ShowDecorationPicture(control, folder.path().string());
    ASSERT_FALSE(control.pixmap().isNull());
    // Scaled contents is what stretches the cut picture over the whole control.
    EXPECT_TRUE(control.hasScaledContents());
    const QImage shown = control.grab().toImage();
    const int w = c.size.width(), h = c.size.height();
    EXPECT_EQ(shown.pixelColor(w / 2, 1), c.top);
    EXPECT_EQ(shown.pixelColor(w / 2, h - 2), c.top) << "the bottom edge as the top";
    EXPECT_EQ(shown.pixelColor(1, h / 2), c.left);
    EXPECT_EQ(shown.pixelColor(w - 2, h / 2), c.left) << "the right edge as the left";
    EXPECT_EQ(shown.pixelColor(w / 2, h / 2), c.middle);
  }
}

TEST_F(DecorationTest, ATallControlWithoutTheTallPictureStaysAsItIs) {
  QImage wide(8, 2, QImage::Format_RGB32);
  wide.fill(Qt::red);
  ASSERT_TRUE(wide.save(PicturePath(), "PNG"));
  QLabel control;
  // Taller than wide, with no tall picture saved, the control gets no pixmap at all.
  control.resize(60, 200);
  ShowDecorationPicture(control, folder.path().string());
  EXPECT_TRUE(control.pixmap().isNull()) << "never the wide picture on its side";
}

TEST_F(DecorationTest, WithoutAPictureTheControlStaysAsItIs) {
  QPixmap before(8, 8);
  before.fill(Qt::green);
  picture.setPixmap(before);
  // This key stands for the green picture; no case below may change it.
  const qint64 key = picture.pixmap().cacheKey();
  struct Case {
    const char *what;
    std::optional<std::vector<std::uint8_t>> bytes; // none: no file
  } cases[] = {{"missing", std::nullopt},
               {"empty", std::vector<std::uint8_t>{}},
               {"not a picture", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'P', 'N', 'G'}}};
  for (const Case &c : cases) {
    // Removing the file first means the missing case finds no file left by an earlier case.
    std::filesystem::remove(PicturePath().toStdString());
    if (c.bytes)
      test::WriteFile(PicturePath().toStdString(), *c.bytes);
    ShowDecorationPicture(picture, folder.path().string());
    EXPECT_EQ(picture.pixmap().cacheKey(), key) << c.what;
  }
}

} // namespace
} // namespace quil::platform
