#include "Controls.h"

#include <QFocusEvent>
#include <QTextOption>

namespace quil::platform {

TextBox::TextBox(QWidget *parent) : QLineEdit(parent) {}

void TextBox::focusInEvent(QFocusEvent *event) {
  QLineEdit::focusInEvent(event);
  selectAll();
  selectOnClick_ = event->reason() == Qt::MouseFocusReason;
}

void TextBox::mouseReleaseEvent(QMouseEvent *event) {
  QLineEdit::mouseReleaseEvent(event);
  if (selectOnClick_) {
    selectOnClick_ = false;
    selectAll();
  }
}

MultiLineTextBox::MultiLineTextBox(QWidget *parent) : QPlainTextEdit(parent) {}

void MultiLineTextBox::SetCentred() {
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  document()->setDefaultTextOption(option);
}

void MultiLineTextBox::focusInEvent(QFocusEvent *event) {
  QPlainTextEdit::focusInEvent(event);
  selectAll();
  selectOnClick_ = event->reason() == Qt::MouseFocusReason;
}

void MultiLineTextBox::mouseReleaseEvent(QMouseEvent *event) {
  QPlainTextEdit::mouseReleaseEvent(event);
  if (selectOnClick_) {
    selectOnClick_ = false;
    selectAll();
  }
}

void SetPasswordMask(QLineEdit &box) {
  box.setEchoMode(QLineEdit::Password);
  box.setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

IntervalTimer::IntervalTimer(QObject *parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &IntervalTimer::Tick);
}

void IntervalTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds > 0 ? milliseconds : 0;
  if (interval_ == 0) {
    timer_.stop();
    return;
  }
  timer_.start(interval_);
}

QString ToDisplayText(std::string_view text) {
  QString display = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  display.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return display;
}

std::string FromDisplayText(const QString &text) {
  QString windowsText = text;
  windowsText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  windowsText.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return windowsText.toStdString();
}

} // namespace quil::platform
