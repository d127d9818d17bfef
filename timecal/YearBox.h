// The year boxes: a combo box whose text is typed or chosen from the years 1 to 10000.
#pragma once

#include <QComboBox>

namespace quil::timecal {

// Its list opens at the year in the box, and the arrow keys and the wheel step on from that year,
// also when the year was typed. No item is selected for that, and no handler runs.
//
// A paste (keys, context menu, middle button) or a drop that the box's length limit would cut is
// cleaned whole first, and the box takes the cleaned year in one edit; so a year at the end of a
// long text is not lost. Shorter pastes and typed keys go in as the line edit puts them.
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
