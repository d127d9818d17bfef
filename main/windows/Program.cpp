#include "Program.h"

#include <QCursor>
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace quil::windows {

void StartHidden(const std::string &scriptPath) {
  QProcess process;
  process.setProgram(QStringLiteral("/bin/sh"));
  // The path's bytes go to the shell unchanged, whatever the locale makes of them.
  process.setArguments({QFile::decodeName(QByteArray::fromStdString(scriptPath))});
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  if (!process.startDetached())
    throw std::runtime_error("cannot start " + scriptPath);
}

platform::CursorPosition ScreenCursor::Position() const {
  const QPoint position = QCursor::pos();
  return {position.x(), position.y()};
}

} // namespace quil::windows
