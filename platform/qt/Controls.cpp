/*
 * Implements the shared controls and helpers. The multi-line box keeps centring and line height as
 * flags and reapplies them through FormatLines after every change, including each SetText, because
 * new text replaces the document's blocks. ShowBannerText drives that box, stepping the font down
 * until LinesShowWhole finds that every line fits the box's contents. ShowItemsWhole attaches a
 * WholeItemsList, owned by the combo box, which follows the model's signals to keep the widest row
 * known and the popup view's minimum width fitted to it. The rest maps palette roles, sets
 * palettes, wraps a QTimer and converts between CR LF UTF-8 and Qt's LF text.
 */
#include "Controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QPalette>
#include <QStyle>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace quil::platform {
namespace {

// Keeps the open list of a drop-down list as wide as its widest item. Only the texts are measured
// as items come, with the font's metrics, so that a list of thousands of items stays quick to
// fill; the item that is widest by its text is then sized as the list lays it out.
class WholeItemsList : public QObject {
public:
  // Parented to the combo box, so it is deleted with it. Elision is turned off so that the widened
  // view shows whole texts.
  explicit WholeItemsList(QComboBox &list) : QObject(&list), list_(list) {
    QAbstractItemView &view = *list.view();
    view.setTextElideMode(Qt::ElideNone);
    // Watches the view for font and style changes, which alter every text's advance.
    view.installEventFilter(this);
    QAbstractItemModel *model = list.model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
              if (parent.isValid())
                return;
              // Rows inserted at or before the widest shift it down: with widest 5, inserting rows
              // 2..4 makes it 8.
              if (widest_ >= first)
                widest_ += last - first + 1;
              Measure(first, last);
            });
    // Removing or reordering rows may take away or move the widest row, so every row is measured
    // again.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &WholeItemsList::MeasureAll);
    connect(model, &QAbstractItemModel::rowsMoved, this, &WholeItemsList::MeasureAll);
    connect(model, &QAbstractItemModel::modelReset, this, &WholeItemsList::MeasureAll);
    connect(model, &QAbstractItemModel::layoutChanged, this, &WholeItemsList::MeasureAll);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &top, const QModelIndex &bottom) {
              if (top.parent().isValid())
                return;
              // Only the widest item's text may have become narrower.
              if (widest_ >= top.row() && widest_ <= bottom.row())
                return MeasureAll();
              // Otherwise the changed rows can only overtake the widest, so they alone are
              // measured.
              Measure(top.row(), bottom.row());
            });
    MeasureAll();
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
      MeasureAll();
    // Passes every event on; the filter only listens.
    return QObject::eventFilter(watched, event);
  }

private:
  QModelIndex Item(int row) const {
    return list_.model()->index(row, list_.modelColumn(), list_.rootModelIndex());
  }

  void MeasureAll() {
    widest_ = -1;
    widestAdvance_ = -1;
    // An empty list gives Measure(0, -1), which measures nothing and lets Fit clear the minimum
    // width.
    Measure(0, list_.count() - 1);
  }

  void Measure(int first, int last) {
    const QFontMetrics metrics(list_.view()->font());
    for (int row = first; row <= last; ++row) {
      const int advance = metrics.horizontalAdvance(Item(row).data().toString());
      // Strictly greater, so the first of equally wide rows stays the widest.
      if (advance > widestAdvance_) {
        widest_ = row;
        widestAdvance_ = advance;
      }
    }
    // Runs even when no row got wider, since a change in row count can add or drop the scroll
    // bar's width.
    Fit();
  }

  // The open list takes the view's minimum width, with its frame and the scroll bar that a list
  // longer than its visible items shows (a list shown as a menu scrolls by arrows instead).
  void Fit() {
    QAbstractItemView &view = *list_.view();
    if (widest_ < 0)
      return view.setMinimumWidth(0);
    // Only the widest row is laid out by the view; the other rows were judged by their font
    // advance alone.
    int width = view.sizeHintForIndex(Item(widest_)).width() + 2 * view.frameWidth();
    // The scroll bar's extent is added only when there are more rows than maxVisibleItems, and
    // never under ScrollBarAlwaysOff.
    if (view.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
        list_.count() > list_.maxVisibleItems())
      width += view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    view.setMinimumWidth(width);
  }

  QComboBox &list_;
  int widest_ = -1; // the row of the widest text
  int widestAdvance_ = -1;
};

// Whether the box's document, laid out room's width wide, shows each paragraph on one line no wider
// than room, and its glyphs whole in room's height: a line's baseline lies where the layout put it,
// its glyphs' ink above and below as the font measures the text.
bool LinesShowWhole(const MultiLineTextBox &box, QSize room) {
  QTextDocument &document = *box.document();
  // Sets the width on the box's own document, so the layout tested below is the one the box shows.
  document.setTextWidth(room.width());
  document.size(); // lays the document out
  const QFontMetricsF metrics(box.font());
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLayout *layout = block.layout();
    // A block with more than one line has wrapped, so it cannot show in one piece.
    if (layout == nullptr || layout->lineCount() > 1)
      return false;
    // Blank lines have no ink to check.
    if (layout->lineCount() == 0 || block.text().trimmed().isEmpty())
      continue;
    const QTextLine line = layout->lineAt(0);
    // The baseline in document coordinates: the block's top, plus the line's top within it, plus
    // the ascent.
    const qreal baseline = layout->position().y() + line.y() + line.ascent();
    const QRectF ink = metrics.tightBoundingRect(block.text());
    // The ink rectangle's top is negative above the baseline, so a negative sum means ink above
    // the box's top edge.
    if (line.naturalTextWidth() > room.width() || baseline + ink.top() < 0 ||
        baseline + ink.bottom() > room.height())
      return false;
  }
  return true;
}

} // namespace

TextBox::TextBox(QWidget *parent) : SelectsAllOnFocus<QLineEdit>(parent) {}

MultiLineTextBox::MultiLineTextBox(QWidget *parent) : SelectsAllOnFocus<QTextEdit>(parent) {
  // Pasted rich text comes in as plain text only.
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
  // New text brings new blocks, so the line format must be merged in again.
  setPlainText(ToDisplayText(text));
  FormatLines();
}

std::string MultiLineTextBox::Text() const { return FromDisplayText(toPlainText()); }

void MultiLineTextBox::LimitLineHeight(int pixels) {
  // A negative value counts as 0, which means no limit.
  lineHeightLimit_ = std::max(pixels, 0);
  FormatLines();
}

void MultiLineTextBox::FormatLines() {
  QTextBlockFormat format;
  if (centred_)
    format.setAlignment(Qt::AlignHCenter);
  if (tightLines_) {
    // One pixel more than the font's height: a 13-pixel font gives 14, and a limit of 10 cuts that
    // to 10.
    int height = QFontMetrics(font()).height() + 1;
    if (lineHeightLimit_ > 0)
      height = std::min(height, lineHeightLimit_);
    // FixedHeight makes every line this tall, whatever its glyphs measure.
    format.setLineHeight(height, QTextBlockFormat::FixedHeight);
  }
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
  // Reached only for a value outside the four named ones; it gives an invalid QColor.
  return {};
}

void SetBackColour(QWidget &control, const QColor &colour) {
  QPalette palette = control.palette();
  // Button, Base and Window together cover the fill of buttons, text fields, labels and frames.
  for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
    palette.setColor(role, colour);
  control.setPalette(palette);
  // Without this, a plain widget does not paint its Window colour.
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
  // 42 is the character code of '*'.
  box.setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

IntervalTimer::IntervalTimer(QObject *parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &IntervalTimer::Tick);
}

void IntervalTimer::SetInterval(int milliseconds) {
  // Negative intervals are treated as 0, which turns the timer off.
  interval_ = milliseconds > 0 ? milliseconds : 0;
  if (interval_ == 0) {
    timer_.stop();
    return;
  }
  // Calling start again restarts the count, even while the timer is running.
  timer_.start(interval_);
}

void ShowBannerText(MultiLineTextBox &box, std::string_view text) {
  constexpr int SmallestPointSize = 6;
  // The room is measured once, before any change of font.
  const QSize room = box.contentsRect().size();
  // Counts line breaks after CR LF is folded, so "a\r\nb" gives 2 lines.
  const int lines = static_cast<int>(ToDisplayText(text).count(QLatin1Char('\n'))) + 1;
  // Starts from the parent's font, so a shrink left over from an earlier call does not carry over.
  QFont font = box.parentWidget() != nullptr ? box.parentWidget()->font() : box.font();
  for (;; font.setPointSize(font.pointSize() - 1)) {
    box.setFont(font);
    // Shares the height out: 60 pixels for 2 lines caps each line at 30.
    box.LimitLineHeight(room.height() / lines);
    box.SetText(text);
    // Stops at 6 points even when the text still does not fit. A font sized in pixels reports a
    // point size of -1, so it stops after the first try.
    if (LinesShowWhole(box, room) || font.pointSize() <= SmallestPointSize)
      return;
  }
}

// Not leaked: the helper takes the list as its parent.
void ShowItemsWhole(QComboBox &list) { new WholeItemsList(list); }

QString ToDisplayText(std::string_view text) {
  QString display = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Only CR LF pairs become LF; a lone CR stays.
  display.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return display;
}

std::string FromDisplayText(const QString &text) {
  QString windowsText = text;
  // Folding CR LF first keeps existing pairs from becoming CR CR LF: "a\r\nb\nc" gives
  // "a\r\nb\r\nc".
  windowsText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  windowsText.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return windowsText.toStdString();
}

} // namespace quil::platform
