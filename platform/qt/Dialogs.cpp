#include "Dialogs.h"

#include "Controls.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>

namespace quil::platform {

void Dialogs::ShowMessage(std::string_view text, std::string_view title, BoxIcon icon) {
  ShowMessage(MessageBoxRequest{std::string(text), std::string(title), icon});
}

void FileOpenDialog::ShowOpen() {
  FileName = dialogs_->ChooseFileToOpen({FileName, InitDir, Filter, DialogTitle});
}

std::string FileOpenDialog::Open(const std::string &initDir, const std::string &filter,
                                 const std::string &title) {
  FileName.clear();
  InitDir = initDir;
  Filter = filter;
  DialogTitle = title;
  ShowOpen();
  return FileName;
}

std::vector<FilterEntry> ParseFilter(std::string_view filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= filter.size()) {
    const std::size_t bar = std::min(filter.find('|', start), filter.size());
    parts.emplace_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<FilterEntry> entries;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    entries.push_back({parts[i], parts[i + 1]});
  return entries;
}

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

} // namespace

void QtDialogs::ShowMessage(const MessageBoxRequest &box) {
  QMessageBox message(QtIcon(box.icon), ToQString(box.title), ToDisplayText(box.text),
                      QMessageBox::Ok, QApplication::activeWindow());
  message.setTextFormat(Qt::PlainText);
  message.exec();
}

std::string QtDialogs::InputBox(const std::string &prompt, const std::string &title, bool masked) {
  QInputDialog input(QApplication::activeWindow());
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
  QFileDialog dialog(QApplication::activeWindow(), ToQString(request.DialogTitle),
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
