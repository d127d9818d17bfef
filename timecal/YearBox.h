// The year boxes: a combo box whose text is typed or chosen from the years 1 to 10000.
#pragma once

#include <QComboBox>

namespace quil::timecal {

// Its list opens at the year in the box, and the arrow keys and the wheel step on from that year,
// also when the year was typed. No item is selected for that, and no handler runs.
class YearBox : public QComboBox {
  Q_OBJECT
public:
  explicit YearBox(QWidget *parent = nullptr);
  void showPopup() override;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  // Makes the list's current item the one of the text in the box, when there is one.
  void FollowText();
};

} // namespace quil::timecal
