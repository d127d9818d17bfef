#include "YearBox.h"

#include <QSignalBlocker>

namespace quil::timecal {

YearBox::YearBox(QWidget *parent) : QComboBox(parent) {
  setEditable(true);
  // A typed year is neither added to the list nor completed from it.
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
}

void YearBox::FollowText() {
  const int item = findText(currentText());
  if (item < 0 || item == currentIndex())
    return;
  // The box's text is the item's already, so only the list's position changes.
  const QSignalBlocker quiet(this);
  setCurrentIndex(item);
}

void YearBox::showPopup() {
  FollowText();
  QComboBox::showPopup();
}

void YearBox::keyPressEvent(QKeyEvent *event) {
  FollowText();
  QComboBox::keyPressEvent(event);
}

void YearBox::wheelEvent(QWheelEvent *event) {
  FollowText();
  QComboBox::wheelEvent(event);
}

} // namespace quil::timecal
