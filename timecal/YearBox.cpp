#include "YearBox.h"

#include "Calendar.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <string>

namespace quil::timecal {
namespace {

// The year box's text field. It catches every way a text is pasted or dropped into it; what fits
// the length limit is left to the line edit.
class YearLineEdit final : public QLineEdit {
public:
  using QLineEdit::QLineEdit;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->matches(QKeySequence::Paste) && PasteWhole(QClipboard::Clipboard))
      return event->accept();
    QLineEdit::keyPressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        PasteWhole(QClipboard::Selection))
      return event->accept();
    QLineEdit::mouseReleaseEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent *event) override {
    QMenu *menu = createStandardContextMenu();
    if (!menu)
      return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's Paste, found by its connection (made by name or by member, as Qt's version has
    // it), pastes the way the keys do.
    for (QAction *action : menu->actions())
      if (disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
          disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
        connect(action, &QAction::triggered, this, [this] {
          if (!PasteWhole(QClipboard::Clipboard))
            paste();
        });
    menu->popup(event->globalPos());
  }

  void dropEvent(QDropEvent *event) override {
    const QMimeData *data = event->mimeData();
    // A drop goes in where it lands; the box's own text dragged within it always fits.
    if (!isReadOnly() && data->hasText() && event->source() != this &&
        TakeWhole(cursorPositionAt(event->position().toPoint()), 0, data->text())) {
      event->acceptProposedAction();
      return;
    }
    QLineEdit::dropEvent(event);
  }

private:
  // A paste from the clipboard replaces the selection; from the mouse selection it goes in at the
  // cursor. False when it fits, and nothing was done.
  bool PasteWhole(QClipboard::Mode mode) {
    if (isReadOnly())
      return false;
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    if (mode == QClipboard::Clipboard && hasSelectedText())
      return TakeWhole(selectionStart(), selectionLength(), pasted);
    return TakeWhole(cursorPosition(), 0, pasted);
  }

  // When the text with incoming in place of removed characters at at would be longer than the
  // limit, the box takes that text cleaned, in one edit that the handlers see as any other.
  bool TakeWhole(int at, int removed, const QString &incoming) {
    if (text().size() - removed + incoming.size() <= maxLength())
      return false;
    const QString whole = QString(text()).replace(at, removed, incoming);
    // Not empty, being longer than the limit.
    QString year = QString::fromStdString(*CleanYearText(whole.toStdString()));
    // What the limit leaves out are leading zeros only: the year stays.
    if (year.size() > maxLength())
      year.remove(0, year.size() - maxLength());
    selectAll();
    insert(year);
    return true;
  }
};

} // namespace

YearBox::YearBox(QWidget *parent) : QComboBox(parent) {
  setEditable(true);
  setLineEdit(new YearLineEdit(this));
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
