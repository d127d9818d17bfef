// Controls of the suite's windows, carrying the behaviour the windows share.
#pragma once

#include <QColor>
#include <QFocusEvent>
#include <QFont>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <string>
#include <string_view>

class QComboBox;

namespace quil::platform {

// A text box of kind Box that selects its whole text whenever it gains the focus, so that typing
// replaces a prompt text.
template <class Box> class SelectsAllOnFocus : public Box {
public:
  using Box::Box;

protected:
  void focusInEvent(QFocusEvent *event) override {
    Box::focusInEvent(event);
    this->selectAll();
    selectOnClick_ = event->reason() == Qt::MouseFocusReason;
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    Box::mouseReleaseEvent(event);
    if (selectOnClick_) {
      selectOnClick_ = false;
      this->selectAll();
    }
  }

private:
  // A click that brings the focus would place the cursor and drop the selection.
  bool selectOnClick_ = false;
};

// A one-line text box that selects its whole text whenever it gains the focus.
class TextBox : public SelectsAllOnFocus<QLineEdit> {
  Q_OBJECT
public:
  explicit TextBox(QWidget *parent = nullptr);
};

// A multi-line text box that selects its whole text whenever it gains the focus. Its text goes
// in and out with CR LF line breaks.
class MultiLineTextBox : public SelectsAllOnFocus<QTextEdit> {
  Q_OBJECT
public:
  explicit MultiLineTextBox(QWidget *parent = nullptr);

  // Centres every line (the banner boxes).
  void SetCentred();
  // Lines as high as the box's font, so that a box sized in twips holds its lines even when
  // the fallback font for Chinese is taller.
  void SetTightLines();
  // Tight lines no higher than pixels (0: as high as the font): a font whose lines are taller
  // than its glyphs need (the Chinese fonts) still puts its lines where the design font would.
  void LimitLineHeight(int pixels);

  void SetText(std::string_view text);
  std::string Text() const;

private:
  void FormatLines();

  bool centred_ = false;
  bool tightLines_ = false;
  int lineHeightLimit_ = 0;
};

// The platform colours the windows are drawn with, taken from the application's palette.
enum class SystemColour { InactiveBorder, MenuText, DarkShadow3D, ButtonFace };
QColor PlatformColour(SystemColour colour);

// Back colour of a button, text box, label or frame; fore colour of its text.
void SetBackColour(QWidget &control, const QColor &colour);
void SetForeColour(QWidget &control, const QColor &colour);

// A banner box: read-only, its lines centred and as high as its font, no margin and no scroll
// bars, on backColour. Borderless unless asked: two lines of the design font fill a banner's
// height only without a border.
enum class BannerBorder { None, Single };
void SetUpBanner(MultiLineTextBox &box, const QColor &backColour,
                 BannerBorder border = BannerBorder::None);

// Shows every character of the box as "*".
void SetPasswordMask(QLineEdit &box);

// A timer set by its interval in milliseconds, where 0 means off.
class IntervalTimer : public QObject {
  Q_OBJECT
public:
  explicit IntervalTimer(QObject *parent = nullptr);
  void SetInterval(int milliseconds);
  int Interval() const { return interval_; }

signals:
  void Tick();

private:
  QTimer timer_;
  int interval_ = 0;
};

// Shows text in a banner box, every line in one piece and whole inside the box, in width and in
// height, whatever font the locale brings: in the window's font with the lines shared out over the
// box's height, the font made smaller where that is not enough (down to 6 points).
void ShowBannerText(MultiLineTextBox &box, std::string_view text);

// The open list of a drop-down list shows every item whole, wider than its box where the items
// need it, as its items change.
void ShowItemsWhole(QComboBox &list);

// Texts of the suite are UTF-8 with CR LF line breaks; Qt's text boxes use LF.
QString ToDisplayText(std::string_view text);
std::string FromDisplayText(const QString &text);

} // namespace quil::platform
