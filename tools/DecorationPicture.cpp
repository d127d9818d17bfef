// Developer helper: draws the decoration picture of the suite's windows (data/decoration.png,
// copied into the program folder's sys by the build). Its proportions are those of the main
// window's picture area, 7,800 x 2,100 twips; the windows stretch it to their own areas.
//
//   decoration_picture <picture.png>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Width = 1040;
constexpr int Height = 280;

// Rows of hexadecimal pairs, faint, as cipher text looks in the suite's armours.
void DrawCipherText(QPainter &painter) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(15);
  painter.setFont(font);
  painter.setPen(QColor(150, 170, 235, 70));
  std::uint32_t state = 0x5171u;
  const char *digits = "0123456789ABCDEF";
  for (int y = 22; y < Height; y += 24) {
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

void DrawKey(QPainter &painter) {
  painter.save();
  painter.translate(150, 160);
  painter.rotate(-28);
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

void DrawPadlock(QPainter &painter) {
  painter.save();
  painter.translate(880, 150);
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

void DrawTitle(QPainter &painter) {
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(84);
  title.setBold(true);
  painter.setFont(title);
  const QRectF titleArea(260, 40, 520, 110);
  painter.setPen(QColor(255, 255, 255, 200));
  painter.drawText(titleArea.translated(3, 3), Qt::AlignCenter, QStringLiteral("Quilmet"));
  painter.setPen(QColor(34, 48, 140));
  painter.drawText(titleArea, Qt::AlignCenter, QStringLiteral("Quilmet"));

  QFont line(QStringLiteral("Noto Sans CJK SC"));
  line.setPixelSize(30);
  painter.setFont(line);
  painter.setPen(QColor(60, 76, 160));
  painter.drawText(QRectF(260, 160, 520, 60), Qt::AlignCenter,
                   QStringLiteral("公钥加密 · 数字签名"));
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decoration_picture <picture.png>\n");
    return 2;
  }
  // Drawing needs fonts, not a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);

  QImage picture(Width, Height, QImage::Format_RGB32);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient sky(QPointF(0, 0), QPointF(0, Height));
  sky.setColorAt(0, QColor(212, 222, 255));
  sky.setColorAt(1, QColor(247, 249, 255));
  painter.fillRect(picture.rect(), sky);
  QRadialGradient glow(QPointF(Width / 2.0, Height / 2.0), Width / 2.5);
  glow.setColorAt(0, QColor(255, 255, 255, 170));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  painter.fillRect(picture.rect(), glow);
  DrawCipherText(painter);
  DrawKey(painter);
  DrawPadlock(painter);
  DrawTitle(painter);
  painter.end();
  return picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
