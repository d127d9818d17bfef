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

} // namespace quil::test
