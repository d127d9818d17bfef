#include "Decoration.h"

#include <QLabel>
#include <QPixmap>
#include <filesystem>

namespace quil::platform {
namespace {

// The middle part of pixmap that has the proportions of area; pixmap itself when the cut rounds to
// nothing.
QPixmap CutToProportions(const QPixmap &pixmap, QSize area) {
  if (area.isEmpty() || pixmap.isNull())
    return pixmap;
  const int w = pixmap.width();
  const int h = pixmap.height();
  // w / h against area's width / height, in whole numbers.
  const qint64 across = qint64{w} * area.height();
  const qint64 down = qint64{h} * area.width();
  if (across > down) {
    const int width = static_cast<int>((down + area.height() / 2) / area.height());
    return width < w ? pixmap.copy((w - width) / 2, 0, width, h) : pixmap;
  }
  const int height = static_cast<int>((across + area.width() / 2) / area.width());
  return height < h ? pixmap.copy(0, (h - height) / 2, w, height) : pixmap;
}

} // namespace

void ShowDecorationPicture(QLabel &picture, const std::string &programFolder) {
  const bool tall = picture.height() > picture.width();
  const std::filesystem::path file = std::filesystem::path(programFolder) /
                                     (tall ? TallDecorationPicturePath : DecorationPicturePath);
  QPixmap pixmap;
  if (!pixmap.load(QString::fromStdString(file.string())))
    return;
  picture.setScaledContents(true);
  picture.setPixmap(tall ? CutToProportions(pixmap, picture.size()) : pixmap);
}

} // namespace quil::platform
