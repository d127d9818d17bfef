// Window geometry is given in twips (1/1440 inch); Qt places widgets in pixels.
#pragma once

#include <initializer_list>

class QWidget;

namespace quil::platform {

inline constexpr int TwipsPerInch = 1440;

// pixels = twips x logical DPI / 1440, to the nearest pixel.
int TwipsToPixels(int twips, double logicalDpi);
int PixelsToTwips(int pixels, double logicalDpi);

// (screen - window) / 2 in whole twips, a half going to the even neighbour.
int CentredOffset(int screenTwips, int windowTwips);

struct TwipsRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Places a control inside its parent, at the logical DPI of its screen.
void PlaceControl(QWidget &control, TwipsRect rect);

// Places a control as PlaceControl does, but ends it at its parent's right and bottom edges where
// its place reaches past them, so that it shows whole: the layouts leave some controls (pictures
// stretched to the window's width, a caption line, a wide button) a few twips larger than the
// window that holds them. The parent has its size already.
void PlaceControlInside(QWidget &control, TwipsRect rect);

// A control with its object name (by role, stable for tests) and its place.
struct NamedPlace {
  QWidget *control;
  const char *name;
  TwipsRect place;
};

// Names every control of a window's table and places it inside the window.
void NameAndPlace(std::initializer_list<NamedPlace> controls);

int TwipsToPixelsX(const QWidget &widget, int twips);
int TwipsToPixelsY(const QWidget &widget, int twips);
int PixelsToTwipsX(const QWidget &widget, int pixels);
int PixelsToTwipsY(const QWidget &widget, int pixels);

} // namespace quil::platform
