#include "Controls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace quil::platform {

TextBox::TextBox(QWidget *parent) : SelectsAllOnFocus<QLineEdit>(parent) {}

MultiLineTextBox::MultiLineTextBox(QWidget *parent) : SelectsAllOnFocus<QTextEdit>(parent) {
  setAcceptRichText(false);
}

void MultiLineTextBox::SetCentred() {
  centred_ = true;
  FormatLines();
}

void MultiLineTextBox::SetTightLines() {
  tightLines_ = true;
  FormatLines();
}

void MultiLineTextBox::SetText(std::string_view text) {
  setPlainText(ToDisplayText(text));
  FormatLines();
}

std::string MultiLineTextBox::Text() const { return FromDisplayText(toPlainText()); }

void MultiLineTextBox::FormatLines() {
  QTextBlockFormat format;
  if (centred_)
    format.setAlignment(Qt::AlignHCenter);
  if (tightLines_)
    format.setLineHeight(QFontMetrics(font()).height() + 1, QTextBlockFormat::FixedHeight);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  all.mergeBlockFormat(format);
}

QColor PlatformColour(SystemColour colour) {
  const QPalette palette = QApplication::palette();
  switch (colour) {
  case SystemColour::InactiveBorder:
    return palette.color(QPalette::Inactive, QPalette::Window);
  case SystemColour::MenuText:
    return palette.color(QPalette::Active, QPalette::WindowText);
  case SystemColour::DarkShadow3D:
    return palette.color(QPalette::Active, QPalette::Shadow);
  case SystemColour::ButtonFace:
    return palette.color(QPalette::Active, QPalette::Button);
  }
  return {};
}

void SetBackColour(QWidget &control, const QColor &colour) {
  QPalette palette = control.palette();
  for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
    palette.setColor(role, colour);
  control.setPalette(palette);
  control.setAutoFillBackground(true);
}

void SetForeColour(QWidget &control, const QColor &colour) {
  QPalette palette = control.palette();
  for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
    palette.setColor(role, colour);
  control.setPalette(palette);
}

void SetUpBanner(MultiLineTextBox &box, const QColor &backColour, BannerBorder border) {
  box.setReadOnly(true);
  box.SetCentred();
  box.SetTightLines();
  if (border == BannerBorder::None)
    box.setFrameStyle(QFrame::NoFrame);
  box.document()->setDocumentMargin(0);
  box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetBackColour(box, backColour);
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

QFont FittingFont(QFont font, const QString &text, int width) {
  constexpr int SmallestPointSize = 6;
  const QStringList lines = text.split(QLatin1Char('\n'));
  auto fits = [&] {
    const QFontMetrics metrics(font);
    return std::all_of(lines.begin(), lines.end(), [&](const QString &line) {
      return metrics.horizontalAdvance(line) <= width;
    });
  };
  while (!fits() && font.pointSize() > SmallestPointSize)
    font.setPointSize(font.pointSize() - 1);
  return font;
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
