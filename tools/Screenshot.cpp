/*
 * Support for the screenshot helpers: a temporary registry with the engine registered, checking of
 * the picture and mode arguments, a fixed wait, and a grab of the primary screen around the
 * visible top-level windows. Settle should run before SaveScreen so that the frames are drawn.
 */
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
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quil::tools {

EngineRegisteredForThisRun::EngineRegisteredForThisRun(const std::string &engineLibrary) {
  // This is set before RegisterProgId so that the registration goes under the temporary folder,
  // which registry_ has already created.
  setenv("QUILMET_REGISTRY", (registry_.path() + QStringLiteral("/components")).toLocal8Bit(), 1);
  platform::RegisterProgId(engine::ProgId, engineLibrary);
}

std::string PictureMode(int argc, char **argv, const char *tool,
                        std::initializer_list<const char *> modes) {
  // Dereferencing begin requires modes to be non-empty.
  const std::string mode = argc > 2 ? argv[2] : *modes.begin();
  const bool known = std::find(modes.begin(), modes.end(), mode) != modes.end();
  // For example, argc 3 with an unlisted mode, or argc 4, falls through to the usage line.
  if (argc >= 2 && argc <= 3 && known)
    return mode;
  std::string names;
  for (const char *name : modes)
    names += (names.empty() ? "" : "|") + std::string(name);
  std::fprintf(stderr, "usage: %s <picture.png> [%s]\n", tool, names.c_str());
  return {};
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
  // Adds an 8-pixel margin, clipped to the primary screen.
  area = area.adjusted(-8, -8, 8, 8) & screen->geometry();
  const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  return !picture.isNull() && picture.save(QString::fromLocal8Bit(file), "PNG");
}

} // namespace quil::tools
