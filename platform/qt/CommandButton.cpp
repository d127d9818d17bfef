/*
 * Draws a push button by hand: a Windows-style 3D edge filled with the Button brush, then the
 * caption in colours taken from the button's own palette. The constructor writes the back and fore
 * colours into that palette, and the colour getters read them back from it, so painting depends on
 * the palette being set this way. A disabled caption is drawn twice: a light copy offset by one
 * pixel, under a blended one.
 */
#include "CommandButton.h"

#include "Controls.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <qdrawutil.h>

namespace quil::platform {

CommandButton::CommandButton(const QString &caption, const QColor &backColour, QWidget *parent)
    : QPushButton(caption, parent) {
  SetBackColour(*this, backColour);
  // Set on the button itself, so that the fore colour of the window does not reach the caption.
  SetForeColour(*this, QApplication::palette().color(QPalette::Active, QPalette::ButtonText));
}

QColor CommandButton::CaptionColour() const {
  return palette().color(QPalette::Active, QPalette::ButtonText);
}

QColor CommandButton::DisabledCaptionColour() const {
  const QColor caption = CaptionColour();
  const QColor back = palette().color(QPalette::Active, QPalette::Button);
  // Averages each channel: a black caption on a (192,192,192) back gives (96,96,96).
  return QColor((caption.red() + back.red()) / 2, (caption.green() + back.green()) / 2,
                (caption.blue() + back.blue()) / 2);
}

QColor CommandButton::EngravingColour() const {
  return palette().color(QPalette::Active, QPalette::Light);
}

void CommandButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QBrush back = palette().brush(QPalette::Active, QPalette::Button);
  const bool sunken = isDown() || isChecked();
  qDrawWinButton(&painter, rect(), palette(), sunken, &back);

  // The 2-pixel inset keeps the caption inside the drawn edge.
  QRect captionArea = rect().adjusted(2, 2, -2, -2);
  if (sunken)
    captionArea.translate(1, 1);
  constexpr int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
  if (isEnabled()) {
    painter.setPen(CaptionColour());
    painter.drawText(captionArea, flags, text());
  } else {
    painter.setPen(EngravingColour());
    // The light copy sits one pixel down and right, and the grey caption drawn over it makes the
    // engraving.
    painter.drawText(captionArea.translated(1, 1), flags, text());
    painter.setPen(DisabledCaptionColour());
    painter.drawText(captionArea, flags, text());
  }

  if (hasFocus()) {
    painter.setPen(QPen(CaptionColour(), 1, Qt::DotLine));
    // The focus rectangle lies inside the edge. The right and bottom are -4 because a 1-pixel
    // outline covers one pixel past the rectangle's width and height.
    painter.drawRect(rect().adjusted(3, 3, -4, -4));
  }
}

} // namespace quil::platform
