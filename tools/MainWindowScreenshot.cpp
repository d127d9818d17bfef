// Developer helper: shows the main window laid out as after a good start (without the engine, so
// without its rights notice) from the built program folder, and saves a picture of the screen
// around it, window frame included. Run it on an X display with a window manager, for example
// under Xvfb with openbox; the window manager's frame is what a user sees.
//
//   main_window_screenshot <picture.png> [started|disabled|file-dialog]
//
// "disabled" locks the button row with TAB1, as every file operation does first; "file-dialog"
// then opens the file-open dialog over the window, as file encryption does next.
#include "Dialogs.h"
#include "MainWindow.h"
#include "StartUp.h"
#include "Translation.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <string>

namespace {

using namespace quil;

// Time for the window manager to frame and draw the windows.
constexpr int SettleMilliseconds = 1000;

void Settle() {
  QEventLoop loop;
  QTimer::singleShot(SettleMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// The screen around every visible top-level window, frames included.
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

} // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 2 ? argv[2] : "started";
  if (argc < 2 || argc > 3 || (mode != "started" && mode != "disabled" && mode != "file-dialog")) {
    std::fprintf(stderr, "usage: main_window_screenshot <picture.png> "
                         "[started|disabled|file-dialog]\n");
    return 2;
  }
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();

  platform::QtDialogs dialogs;
  windows::MainWindow window(dialogs, {});
  window.SetStartSize();
  window.SetIconFromProgramFolder(QUILMET_PROGRAM_DIR);
  window.CentreAndShow();
  window.ShowBanner();
  window.LayOutButtonRow();
  window.SetCaption(windows::ReadyCaption);
  if (mode != "started")
    window.TAB1();
  Settle();

  if (mode != "file-dialog")
    return SaveScreen(argv[1]) ? 0 : 1;

  bool saved = false;
  QTimer::singleShot(SettleMilliseconds, [&] {
    saved = SaveScreen(argv[1]);
    if (QWidget *dialog = QApplication::activeModalWidget())
      dialog->close();
  });
  dialogs.ChooseFileToOpen({"", QUILMET_PROGRAM_DIR, "*.*|*.*", "请选择需要加密的文件"});
  return saved ? 0 : 1;
}
