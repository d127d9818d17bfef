/*
 * Sets up the suite's fixed top-level windows: flags and design font, client and outer sizes in
 * twips, centring, and the icon. An outer size is the client size read back in twips plus a fixed
 * frame allowance, so CentreOnScreen uses whatever size the window has when it is called.
 */
#include "Window.h"

#include <QKeyEvent>

#include "Twips.h"

#include <QFont>
#include <QIcon>
#include <QScreen>
#include <QWidget>
#include <filesystem>
#include <system_error>

namespace quil::platform {

void SetUpFixedWindow(QWidget &window) {
  // Only the window-type bits of the old flags are kept; with CustomizeWindowHint, the title bar
  // shows just the hints added here.
  window.setWindowFlags((window.windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint |
                        Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                        Qt::MSWindowsFixedSizeDialogHint);
  // The twips layouts are made for the classic 9-point window font.
  QFont font = window.font();
  font.setPointSize(DesignFontPointSize);
  window.setFont(font);
}

void SetClientSizeTwips(QWidget &window, int width, int height) {
  window.setFixedSize(TwipsToPixelsX(window, width), TwipsToPixelsY(window, height));
}

void SetWindowSizeTwips(QWidget &window, int width, int height) {
  // An outer size of 6195 by 6090 twips gives a client area of 6105 by 5715.
  SetClientSizeTwips(window, width - FrameWidthTwips, height - FrameHeightTwips);
}

int WindowWidthTwips(const QWidget &window) {
  return PixelsToTwipsX(window, window.width()) + FrameWidthTwips;
}

int WindowHeightTwips(const QWidget &window) {
  return PixelsToTwipsY(window, window.height()) + FrameHeightTwips;
}

void CentreOnScreen(QWidget &window) {
  const QScreen *screen = window.screen();
  if (screen == nullptr)
    return;
  const QRect area = screen->geometry();
  const int left = CentredOffset(PixelsToTwipsX(window, area.width()), WindowWidthTwips(window));
  const int top = CentredOffset(PixelsToTwipsY(window, area.height()), WindowHeightTwips(window));
  // A screen 28800 twips wide and a window 6285 twips wide give (28800 − 6285) / 2 = 11257.5,
  // rounded to 11258, which at 96 DPI is 751 pixels in from the screen's left.
  window.move(area.x() + TwipsToPixelsX(window, left), area.y() + TwipsToPixelsY(window, top));
}

void SetWindowIconFromProgramFolder(QWidget &window, const std::string &programFolder) {
  const std::filesystem::path icon = std::filesystem::path(programFolder) / "sys" / "qtk.ico";
  std::error_code error;
  // The error_code form of file_size does not throw; a missing file sets error instead.
  const auto length = std::filesystem::file_size(icon, error);
  if (error || length == 0)
    return;
  window.setWindowIcon(QIcon(QString::fromStdString(icon.string())));
}

void ModalWindow::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    // Returning here keeps QDialog::keyPressEvent, which rejects a dialog on Escape, from seeing
    // the key; every other key goes on to it.
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

} // namespace quil::platform
