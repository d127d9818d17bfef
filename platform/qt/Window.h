// Top-level windows of the suite: fixed single border, no minimise or maximise button, a close
// box, sizes in twips, centred on the screen, the small icon from the program folder.
#pragma once

#include <QDialog>

#include <string>

class QWidget;

namespace quil::platform {

// The border and caption that a fixed single-border window adds around its client area. Qt sets
// the client size and the window manager draws the frame, so window sizes given in twips (outer
// sizes) become client sizes by subtracting this allowance.
inline constexpr int FrameWidthTwips = 90;
inline constexpr int FrameHeightTwips = 375;

inline constexpr int DesignFontPointSize = 9;

// Window flags: title bar with a close box only; the size cannot be changed by the user. The
// window's font gets the design size.
void SetUpFixedWindow(QWidget &window);

// Fixes the client area's size: the area a window's controls are laid out in, which is the size
// a window has as designed.
void SetClientSizeTwips(QWidget &window, int width, int height);

// Fixes the window's outer size (client area plus the frame allowance): the size a program gives
// its window while it runs, such as the main window's heights.
void SetWindowSizeTwips(QWidget &window, int width, int height);
int WindowWidthTwips(const QWidget &window);
int WindowHeightTwips(const QWidget &window);

// Moves the window so that its outer size is centred on its screen, computed in whole twips.
void CentreOnScreen(QWidget &window);

// The small icon: programFolder/sys/qtk.ico when that file exists and is not empty; otherwise
// the window keeps the icon it has. Errors are ignored.
void SetWindowIconFromProgramFolder(QWidget &window, const std::string &programFolder);

// A modal window whose only way out besides its own buttons is the close box: Escape, which
// would close a dialog, does nothing.
class ModalWindow : public QDialog {
public:
  using QDialog::QDialog;

protected:
  void keyPressEvent(QKeyEvent *event) override;
};

} // namespace quil::platform
