#include "Screenshot.h"

#include "QuilcryptProgId.h"
#include "Registry.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace quil::tools {

EngineRegisteredForThisRun::EngineRegisteredForThisRun(const std::string &engineLibrary) {
  setenv("QUILMET_REGISTRY", (registry_.path() + QStringLiteral("/components")).toLocal8Bit(), 1);
  platform::RegisterProgId(engine::ProgId, engineLibrary);
}

void Settle() {
  QEventLoop loop;
  QTimer::singleShot(SettleMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

bool SaveScreen(const char *file) {
  QRect area;
  for (const QWidget *window : QApplication::topLevelWidgets())
    if (window->isVisible())
      area |= window->frameGeometry();
  QScreen *screen = QGuiApplication::primaryScreen();
  area = area.adjusted(-8, -8, 8, 8) & screen->geometry();
  const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  return !picture.isNull() && picture.save(QString::fromLocal8Bit(file), "PNG");
}

} // namespace quil::tools
