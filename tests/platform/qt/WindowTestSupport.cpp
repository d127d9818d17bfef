/*
 * Helpers that check windows as a user sees them. One runs code on a modal window once it opens.
 * The others check that a text box shows every line whole, that a picture label shows the middle
 * of a tall image at the label's proportions, and that an open drop-down list draws its widest
 * item uncut. The list check draws that item through the list's own delegate twice, once at the
 * list's width and once much wider, and compares the pixels.
 */
#include "WindowTestSupport.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <memory>

namespace quil::test {
namespace {

// Each check runs from the event loop 10 ms after the last, so a modal window opened by a blocking
// call is found while that call waits. Every rescheduled lambda shares the one function through
// the shared_ptr.
void Poll(std::shared_ptr<std::function<void(QWidget &)>> action, int triesLeft) {
  QTimer::singleShot(10, [action, triesLeft] {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
      (*action)(*modal);
      return;
    }
    if (triesLeft == 0) {
      ADD_FAILURE() << "no modal window was shown";
      return;
    }
    Poll(action, triesLeft - 1);
  });
}

} // namespace

void WhenModalShown(std::function<void(QWidget &modal)> action) {
  // 500 retries of 10 ms give the modal window about five seconds to appear.
  Poll(std::make_shared<std::function<void(QWidget &)>>(std::move(action)), 500);
}

void ExpectLinesShowWhole(const QTextEdit &box) {
  EXPECT_EQ(box.verticalScrollBar()->value(), 0);
  QTextDocument &document = *box.document();
  // Until the document is laid out, its blocks' layouts may hold no lines, and the line count
  // check below would fail.
  document.size(); // lays the document out
  const QRect viewport = box.viewport()->rect();
  const QFontMetricsF metrics(box.font());
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const std::string text = block.text().toStdString();
    const QTextLayout &layout = *block.layout();
    ASSERT_EQ(layout.lineCount(), 1) << "wrapped or not laid out: " << text;
    // Where the line's glyphs are drawn: their ink around the line's baseline.
    const QTextLine line = layout.lineAt(0);
    // The baseline in document coordinates. These match the viewport's only because the scroll
    // value was checked at 0 above.
    const qreal baseline = layout.position().y() + line.y() + line.ascent();
    // tightBoundingRect places the ink relative to the baseline, with its top negative, so adding
    // it gives the topmost and lowest drawn rows.
    const QRectF ink = metrics.tightBoundingRect(block.text());
    EXPECT_LE(line.naturalTextWidth(), viewport.width()) << text;
    EXPECT_GE(baseline + ink.top(), 0) << "cut at the top: " << text;
    EXPECT_LE(baseline + ink.bottom(), viewport.height())
        << "cut at the bottom: " << text << ", drawn down to " << baseline + ink.bottom() << " of "
        << viewport.height();
  }
}

void ExpectTallPictureShown(const QLabel &picture, const QImage &tall) {
  ASSERT_FALSE(tall.isNull());
  const QImage shown = picture.pixmap().toImage().convertToFormat(tall.format());
  ASSERT_FALSE(shown.isNull()) << "no picture shown";
  EXPECT_TRUE(picture.hasScaledContents());
  EXPECT_TRUE(shown.width() == tall.width() || shown.height() == tall.height())
      << shown.width() << " x " << shown.height();
  // The crop the label should show. For example, a 100 x 300 image shown as 100 x 150 gives the
  // rectangle from (0, 75), which cuts 75 rows off each end.
  const QRect middle((tall.width() - shown.width()) / 2, (tall.height() - shown.height()) / 2,
                     shown.width(), shown.height());
  EXPECT_TRUE(shown == tall.copy(middle)) << "the middle of the tall picture";
  EXPECT_NEAR(static_cast<double>(shown.width()) / shown.height(),
              static_cast<double>(picture.width()) / picture.height(), 0.01)
      << "the control's proportions";
}

namespace {

// An item of a list as its delegate draws it in a line of that width, neither selected nor under
// the mouse.
QImage DrawnItem(const QAbstractItemView &view, const QModelIndex &item, int width) {
  QStyleOptionViewItem option;
  option.initFrom(view.viewport());
  // Only Enabled is set, so the delegate draws neither a selection nor a hover highlight, and the
  // two drawings compared below differ only by width.
  option.state = QStyle::State_Enabled;
  option.font = view.font();
  option.textElideMode = view.textElideMode();
  option.rect = QRect(0, 0, width, view.sizeHintForIndex(item).height());
  QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
  // A white background, so the pixels the delegate leaves untouched compare equal.
  image.fill(Qt::white);
  QPainter painter(&image);
  view.itemDelegate(item)->paint(&painter, option, item);
  return image;
}

} // namespace

void ExpectOpenListShowsItemsWhole(QComboBox &list) {
  ASSERT_GT(list.count(), 0) << list.objectName().toStdString();
  list.showPopup();
  QAbstractItemView &view = *list.view();
  ASSERT_TRUE(view.isVisible()) << "the list of " << list.objectName().toStdString() << " opens";
  // Lets the popup finish showing, so the viewport has its final width.
  QApplication::processEvents();
  // The item whose text is widest is the first to be cut.
  const QFontMetrics metrics(view.font());
  QModelIndex widest;
  for (int row = 0; row < list.count(); ++row) {
    const QModelIndex item = list.model()->index(row, list.modelColumn(), list.rootModelIndex());
    if (!widest.isValid() || metrics.horizontalAdvance(item.data().toString()) >
                                 metrics.horizontalAdvance(widest.data().toString()))
      widest = item;
  }
  // Drawn as wide as the open list, the item looks as it does in a list wide enough for any text.
  const int shown = view.viewport()->width();
  const QImage inList = DrawnItem(view, widest, shown);
  // The wider drawing is cut to the same size. If the narrow one elided or clipped the text, the
  // pixels differ.
  const QImage whole = DrawnItem(view, widest, shown + 500).copy(inList.rect());
  EXPECT_TRUE(inList == whole) << list.objectName().toStdString() << ": \""
                               << widest.data().toString().toStdString() << "\" is cut in a list "
                               << shown << " pixels wide";
  list.hidePopup();
}

} // namespace quil::test
