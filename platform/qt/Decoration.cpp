#include "Decoration.h"

#include <QLabel>
#include <QPixmap>
#include <filesystem>

namespace quil::platform {

void ShowDecorationPicture(QLabel &picture, const std::string &programFolder) {
  const std::filesystem::path file = std::filesystem::path(programFolder) / DecorationPicturePath;
  QPixmap pixmap;
  if (!pixmap.load(QString::fromStdString(file.string())))
    return;
  picture.setScaledContents(true);
  picture.setPixmap(pixmap);
}

} // namespace quil::platform
