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
  QString PicturePath() const { return QString::fromStdString(folder / DecorationPicturePath); }

  test::TempDir folder;
  QLabel picture;
};

TEST_F(DecorationTest, ShowsThePictureStretchedOverTheWholeControl) {
  // Left half red, right half blue, far smaller than the control.
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x)
      image.setPixelColor(x, y, Qt::blue);
  ASSERT_TRUE(image.save(PicturePath(), "PNG"));

  ShowDecorationPicture(picture, folder.path().string());
  ASSERT_FALSE(picture.pixmap().isNull());
  const QImage shown = picture.grab().toImage();
  EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(2, 57), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(197, 2), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(197, 57), QColor(Qt::blue));
}

TEST_F(DecorationTest, WithoutAPictureTheControlStaysAsItIs) {
  QPixmap before(8, 8);
  before.fill(Qt::green);
  picture.setPixmap(before);
  const qint64 key = picture.pixmap().cacheKey();
  struct Case {
    const char *what;
    std::optional<std::vector<std::uint8_t>> bytes; // none: no file
  } cases[] = {{"missing", std::nullopt},
               {"empty", std::vector<std::uint8_t>{}},
               {"not a picture", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'P', 'N', 'G'}}};
  for (const Case &c : cases) {
    std::filesystem::remove(PicturePath().toStdString());
    if (c.bytes)
      test::WriteFile(PicturePath().toStdString(), *c.bytes);
    ShowDecorationPicture(picture, folder.path().string());
    EXPECT_EQ(picture.pixmap().cacheKey(), key) << c.what;
  }
}

} // namespace
} // namespace quil::platform
