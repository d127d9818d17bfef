// Developer helper: draws the decoration pictures of the suite's windows, copied into the program
// folder's sys by the build. "wide" (data/decoration.png) has the proportions of the main window's
// picture area, 7,800 x 2,100 twips; the wide areas stretch it to their own. "tall"
// (data/decoration-tall.png) is the same picture stood upright for the tall areas of the key
// manager (3,000 x 5,820) and the text window (3,240 x 8,100): its proportions lie between
// theirs, and each cuts it to its own around the middle, so its contents keep a margin that either
// cut may take (a sixteenth of its width at each side, of its height at top and bottom).
//
//   decoration_picture <picture.png> [wide|tall]
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Rows of hexadecimal pairs, faint, as cipher text looks in the suite's armours.
void DrawCipherText(QPainter &painter, QSize size) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(15);
  painter.setFont(font);
  painter.setPen(QColor(150, 170, 235, 70));
  std::uint32_t state = 0x5171u;
  const char *digits = "0123456789ABCDEF";
  for (int y = 22; y < size.height(); y += 24) {
    QString row;
    for (int i = 0; i < 60; ++i) {
      state = state * 1103515245u + 12345u;
      row += QLatin1Char(digits[(state >> 16) & 15]);
      row += QLatin1Char(digits[(state >> 20) & 15]);
      row += QLatin1Char(' ');
    }
    painter.drawText(-((y / 24) % 3) * 9, y, row);
  }
}

void DrawBackground(QPainter &painter, QSize size) {
  QLinearGradient sky(QPointF(0, 0), QPointF(0, size.height()));
  sky.setColorAt(0, QColor(212, 222, 255));
  sky.setColorAt(1, QColor(247, 249, 255));
  painter.fillRect(QRect(QPoint(0, 0), size), sky);
  QRadialGradient glow(QPointF(size.width() / 2.0, size.height() / 2.0),
                       std::max(size.width(), size.height()) / 2.5);
  glow.setColorAt(0, QColor(255, 255, 255, 170));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  painter.fillRect(QRect(QPoint(0, 0), size), glow);
  DrawCipherText(painter, size);
}

// The key with its ring's centre near centre, turned by angle degrees.
void DrawKey(QPainter &painter, QPointF centre, qreal angle, qreal scale) {
  painter.save();
  painter.translate(centre);
  painter.rotate(angle);
  painter.scale(scale, scale);
  QPainterPath ring, shaft, teeth, hole;
  ring.addEllipse(QPointF(-70, 0), 52, 52);
  shaft.addRoundedRect(QRectF(-25, -13, 160, 26), 6, 6);
  teeth.addRect(QRectF(80, 10, 18, 32));
  teeth.addRect(QRectF(110, 10, 16, 22));
  hole.addEllipse(QPointF(-82, 0), 19, 19);
  const QPainterPath key = ring.united(shaft).united(teeth).subtracted(hole);
  QLinearGradient gold(QPointF(0, -55), QPointF(0, 55));
  gold.setColorAt(0, QColor(250, 214, 110));
  gold.setColorAt(1, QColor(196, 142, 28));
  painter.setPen(QPen(QColor(140, 96, 10), 3));
  painter.setBrush(gold);
  painter.drawPath(key);
  painter.restore();
}

// The padlock, its body's top edge 20 units below centre.
void DrawPadlock(QPainter &painter, QPointF centre, qreal scale) {
  painter.save();
  painter.translate(centre);
  painter.scale(scale, scale);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(120, 128, 150), 18, Qt::SolidLine, Qt::FlatCap));
  painter.drawArc(QRectF(-44, -100, 88, 110), 0, 180 * 16);
  painter.drawLine(QPointF(-44, -45), QPointF(-44, -10));
  painter.drawLine(QPointF(44, -45), QPointF(44, -10));
  QLinearGradient blue(QPointF(0, -20), QPointF(0, 90));
  blue.setColorAt(0, QColor(96, 120, 235));
  blue.setColorAt(1, QColor(40, 56, 170));
  painter.setPen(QPen(QColor(30, 40, 120), 3));
  painter.setBrush(blue);
  painter.drawRoundedRect(QRectF(-72, -20, 144, 112), 14, 14);
  QPainterPath keyhole;
  keyhole.addEllipse(QPointF(0, 24), 14, 14);
  keyhole.addRect(QRectF(-6, 28, 12, 34));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(235, 240, 255));
  painter.drawPath(keyhole.simplified());
  painter.restore();
}

// The word mark in area, with a light shadow.
void DrawWordMark(QPainter &painter, const QRectF &area, int pixelSize) {
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(pixelSize);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(QColor(255, 255, 255, 200));
  painter.drawText(area.translated(3, 3), Qt::AlignCenter, QStringLiteral("Quilmet"));
  painter.setPen(QColor(34, 48, 140));
  painter.drawText(area, Qt::AlignCenter, QStringLiteral("Quilmet"));
}

// The line under the word mark, centred in area.
void DrawMotto(QPainter &painter, const QRectF &area, int pixelSize, const QString &text) {
  QFont line(QStringLiteral("Noto Sans CJK SC"));
  line.setPixelSize(pixelSize);
  painter.setFont(line);
  painter.setPen(QColor(60, 76, 160));
  painter.drawText(area, Qt::AlignCenter, text);
}

// A picture of size: the background, then what draw paints over it.
QImage Picture(QSize size, const std::function<void(QPainter &)> &draw) {
  QImage picture(size, QImage::Format_RGB32);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  DrawBackground(painter, size);
  draw(painter);
  return picture;
}

// Key at the left, word mark and motto in the middle, padlock at the right.
QImage WidePicture() {
  return Picture(QSize(1040, 280), [](QPainter &painter) {
    DrawKey(painter, QPointF(150, 160), -28, 1);
    DrawPadlock(painter, QPointF(880, 150), 1);
    DrawWordMark(painter, QRectF(260, 40, 520, 110), 84);
    DrawMotto(painter, QRectF(260, 160, 520, 60), 30, QStringLiteral("公钥加密 · 数字签名"));
  });
}

// Padlock at the top, word mark and motto (two lines) in the middle, the key rising at the
// bottom; everything inside the margins that the two tall areas cut away.
QImage TallPicture() {
  return Picture(QSize(540, 1200), [](QPainter &painter) {
    DrawPadlock(painter, QPointF(270, 300), 1.45);
    DrawWordMark(painter, QRectF(40, 500, 460, 120), 84);
    DrawMotto(painter, QRectF(40, 630, 460, 56), 44, QStringLiteral("公钥加密"));
    DrawMotto(painter, QRectF(40, 692, 460, 56), 44, QStringLiteral("数字签名"));
    DrawKey(painter, QPointF(205, 960), -40, 1.25);
  });
}

} // namespace

int main(int argc, char **argv) {
  const bool tall = argc == 3 && std::strcmp(argv[2], "tall") == 0;
  if (argc < 2 || argc > 3 || (argc == 3 && !tall && std::strcmp(argv[2], "wide") != 0)) {
    std::fprintf(stderr, "usage: decoration_picture <picture.png> [wide|tall]\n");
    return 2;
  }
  // Drawing needs fonts, not a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  const QImage picture = tall ? TallPicture() : WidePicture();
  return picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
