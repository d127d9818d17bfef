#include "WindowTestSupport.h"

#include <QTimer>
#include <memory>

namespace quil::test {
namespace {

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
  Poll(std::make_shared<std::function<void(QWidget &)>>(std::move(action)), 500);
}

void ExpectTallPictureShown(const QLabel &picture, const QImage &tall) {
  ASSERT_FALSE(tall.isNull());
  const QImage shown = picture.pixmap().toImage().convertToFormat(tall.format());
  ASSERT_FALSE(shown.isNull()) << "no picture shown";
  EXPECT_TRUE(picture.hasScaledContents());
  EXPECT_TRUE(shown.width() == tall.width() || shown.height() == tall.height())
      << shown.width() << " x " << shown.height();
  const QRect middle((tall.width() - shown.width()) / 2, (tall.height() - shown.height()) / 2,
                     shown.width(), shown.height());
  EXPECT_TRUE(shown == tall.copy(middle)) << "the middle of the tall picture";
  EXPECT_NEAR(static_cast<double>(shown.width()) / shown.height(),
              static_cast<double>(picture.width()) / picture.height(), 0.01)
      << "the control's proportions";
}

} // namespace quil::test
