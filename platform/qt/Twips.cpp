/*
 * Converts twips to pixels and back at a widget's logical DPI, to the nearest whole unit, and
 * places controls from twips rectangles. NameAndPlace names each control and passes it to
 * PlaceControlInside, which places it through PlaceControl and then clips it to its parent.
 */
#include "Twips.h"

#include <QWidget>
#include <cmath>

namespace quil::platform {

int TwipsToPixels(int twips, double logicalDpi) {
  // At 96 DPI, 375 twips become 375 × 96 / 1440 = 25 pixels, and 100 twips become 6.67, rounded to
  // 7.
  return static_cast<int>(std::lround(twips * logicalDpi / TwipsPerInch));
}

int PixelsToTwips(int pixels, double logicalDpi) {
  return static_cast<int>(std::lround(pixels * TwipsPerInch / logicalDpi));
}

int CentredOffset(int screenTwips, int windowTwips) {
  // std::nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int>(std::nearbyint((screenTwips - windowTwips) / 2.0));
}

int TwipsToPixelsX(const QWidget &widget, int twips) {
  return TwipsToPixels(twips, widget.logicalDpiX());
}
int TwipsToPixelsY(const QWidget &widget, int twips) {
  return TwipsToPixels(twips, widget.logicalDpiY());
}
int PixelsToTwipsX(const QWidget &widget, int pixels) {
  return PixelsToTwips(pixels, widget.logicalDpiX());
}
int PixelsToTwipsY(const QWidget &widget, int pixels) {
  return PixelsToTwips(pixels, widget.logicalDpiY());
}

void PlaceControl(QWidget &control, TwipsRect rect) {
  // Edges are converted, not sizes, so controls that touch in twips touch in pixels too.
  const int left = TwipsToPixelsX(control, rect.left);
  const int top = TwipsToPixelsY(control, rect.top);
  // At 96 DPI, a place at left 100 twips and width 100 runs from pixel 7 to pixel 13, a width of
  // 6; rounding the width alone would give 7 and overlap a neighbour that starts at twip 200.
  control.setGeometry(left, top, TwipsToPixelsX(control, rect.left + rect.width) - left,
                      TwipsToPixelsY(control, rect.top + rect.height) - top);
}

void PlaceControlInside(QWidget &control, TwipsRect rect) {
  PlaceControl(control, rect);
  const QWidget *parent = control.parentWidget();
  if (parent == nullptr)
    return;
  // Geometry and parent->rect() are both in the parent's coordinates, so only what lies outside
  // the parent is cut off.
  control.setGeometry(control.geometry().intersected(parent->rect()));
}

void NameAndPlace(std::initializer_list<NamedPlace> controls) {
  for (const NamedPlace &c : controls) {
    c.control->setObjectName(QString::fromLatin1(c.name));
    PlaceControlInside(*c.control, c.place);
  }
}

} // namespace quil::platform
