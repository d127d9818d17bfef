#include "Dialogs.h"

#include "Controls.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace quil::platform {

QStringList QtNameFilters(std::string_view filter) {
  QStringList filters;
  for (const FilterEntry &entry : ParseFilter(filter)) {
    QStringList patterns = QString::fromStdString(entry.pattern).split(QLatin1Char(';'));
    // "*.*" names every file on the systems the filters come from; in Qt it would hide the names
    // without a dot.
    std::replace(patterns.begin(), patterns.end(), QStringLiteral("*.*"), QStringLiteral("*"));
    filters << QString::fromStdString(entry.description) + QStringLiteral(" (") +
                   patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
  case BoxIcon::Critical:
    return QMessageBox::Critical;
  case BoxIcon::Question:
    return QMessageBox::Question;
  case BoxIcon::Exclamation:
    return QMessageBox::Warning;
  case BoxIcon::Information:
    return QMessageBox::Information;
  case BoxIcon::None:
    break;
  }
  return QMessageBox::NoIcon;
}

QString ToQString(const std::string &text) { return QString::fromStdString(text); }

// A box with a short text is narrow, and the window manager would cut its title ("Qu...et"):
// the box is made wide enough for the title beside the title bar's icon and buttons.
void FitTitle(QMessageBox &box) {
  QFont font = box.font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
  if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

template <class Show> auto WindowDialogs::Asking(Show show) {
  QWidget *const previous = dialogs_.askingWindow_;
  dialogs_.askingWindow_ = AskingWindow() != nullptr ? AskingWindow() : &window_;
  struct Restore {
    WindowOwnedDialogs &dialogs;
    QWidget *previous;
    ~Restore() { dialogs.askingWindow_ = previous; }
  } restore{dialogs_, previous};
  return show();
}

void WindowDialogs::ShowMessage(const MessageBoxRequest &box) {
  Asking([&] { dialogs_.ShowMessage(box); });
}

std::string WindowDialogs::InputBox(const std::string &prompt, const std::string &title,
                                    bool masked) {
  return Asking([&] { return dialogs_.InputBox(prompt, title, masked); });
}

std::string WindowDialogs::ChooseFileToOpen(const FileOpenRequest &request) {
  return Asking([&] { return dialogs_.ChooseFileToOpen(request); });
}

QWidget *BoxOwner(QWidget *askingWindow) {
  if (askingWindow != nullptr && askingWindow->isVisible())
    return askingWindow->window();
  if (QWidget *modal = QApplication::activeModalWidget())
    return modal;
  if (QWidget *active = QApplication::activeWindow())
    return active;
  const QWidgetList windows = QApplication::topLevelWidgets();
  const auto shown = std::find_if(windows.begin(), windows.end(), [](const QWidget *window) {
    return window->isVisible() &&
           (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog);
  });
  return shown == windows.end() ? nullptr : *shown;
}

namespace {

// The owner of a box about to be shown. A window that was only just shown is placed by the window
// manager a moment later, and a box centred on it before then would stand where the window is
// not: so the box waits for that, a second at most.
QWidget *PlacedOwner(QWidget *askingWindow) {
  QWidget *owner = BoxOwner(askingWindow);
  QWindow *handle = owner != nullptr ? owner->windowHandle() : nullptr;
  if (handle == nullptr || handle->isExposed() || owner->isMinimized())
    return owner;
  QEventLoop placed;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (handle->isExposed())
      placed.quit();
  });
  poll.start(10);
  QTimer::singleShot(1000, &placed, &QEventLoop::quit);
  placed.exec(QEventLoop::ExcludeUserInputEvents);
  return owner;
}

// A dialog waits for the user: while it is open the pointer is the ordinary one, though its
// window shows the busy cursor for work that goes on after it.
class OrdinaryCursorWhileOpen {
public:
  OrdinaryCursorWhileOpen() : busy_(QApplication::overrideCursor() != nullptr) {
    if (busy_)
      QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~OrdinaryCursorWhileOpen() {
    if (busy_)
      QApplication::restoreOverrideCursor();
  }
  OrdinaryCursorWhileOpen(const OrdinaryCursorWhileOpen &) = delete;
  OrdinaryCursorWhileOpen &operator=(const OrdinaryCursorWhileOpen &) = delete;

private:
  const bool busy_;
};

} // namespace

void QtDialogs::ShowMessage(const MessageBoxRequest &box) {
  const OrdinaryCursorWhileOpen cursor;
  QMessageBox message(QtIcon(box.icon), ToQString(box.title), ToDisplayText(box.text),
                      QMessageBox::Ok, PlacedOwner(AskingWindow()));
  message.setTextFormat(Qt::PlainText);
  FitTitle(message);
  message.exec();
}

std::string QtDialogs::InputBox(const std::string &prompt, const std::string &title, bool masked) {
  const OrdinaryCursorWhileOpen cursor;
  QInputDialog input(PlacedOwner(AskingWindow()));
  input.setWindowTitle(ToQString(title));
  input.setLabelText(ToDisplayText(prompt));
  if (masked) {
    input.setTextEchoMode(QLineEdit::Password);
    input.setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  }
  if (input.exec() != QDialog::Accepted)
    return {};
  return input.textValue().toStdString();
}

std::string QtDialogs::ChooseFileToOpen(const FileOpenRequest &request) {
  const OrdinaryCursorWhileOpen cursor;
  QFileDialog dialog(PlacedOwner(AskingWindow()), ToQString(request.DialogTitle),
                     ToQString(request.InitDir));
  // Qt's own dialog everywhere: the same behaviour on every desktop, and testable.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name of a missing file is accepted and handed back; the caller decides.
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = QtNameFilters(request.Filter);
  if (!filters.isEmpty())
    dialog.setNameFilters(filters);
  if (!request.FileName.empty())
    dialog.selectFile(ToQString(request.FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return dialog.selectedFiles().constFirst().toStdString();
}

namespace {

Dialogs *hookDialogs = nullptr;

void ShowThroughDialogs(const MessageBoxRequest &box) { hookDialogs->ShowMessage(box); }

void RunPendingEvents() { QCoreApplication::processEvents(); }

} // namespace

WindowHooks::WindowHooks(Dialogs &dialogs)
    : previousDialogs_(hookDialogs), previousBoxHook_(SetMessageBoxHook(&ShowThroughDialogs)),
      previousPumpHook_(SetPumpHook(&RunPendingEvents)) {
  hookDialogs = &dialogs;
}

WindowHooks::~WindowHooks() {
  SetPumpHook(previousPumpHook_);
  SetMessageBoxHook(previousBoxHook_);
  hookDialogs = previousDialogs_;
}

} // namespace quil::platform
