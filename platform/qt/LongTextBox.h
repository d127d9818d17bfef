// A multi-line text box for texts of any length, such as the armours of the text window.
#pragma once

#include "Controls.h"

#include <QPlainTextEdit>
#include <string>
#include <string_view>

namespace quil::platform {

// A multi-line box with a vertical scroll bar that selects its whole text whenever it gains the
// focus; its text goes in and out with CR LF line breaks. Only what is in sight is laid out, and
// long texts stay quick:
// - a text with a run of more than LongRun characters without a blank is wrapped anywhere, since
//   word wrapping such a run takes time that grows with the square of its length;
// - in a read-only box, a line longer than a piece is laid out as pieces of whole display lines,
//   which are read, selected and copied as the one line they are.
class LongTextBox : public SelectsAllOnFocus<QPlainTextEdit> {
  Q_OBJECT
public:
  explicit LongTextBox(QWidget *parent = nullptr);

  void SetText(std::string_view text);
  std::string Text() const;

  static constexpr int LongRun = 1000;
  // About this many characters a piece, rounded down to whole display lines.
  static constexpr int PieceLength = 4096;

protected:
  QMimeData *createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData *source) override;

private:
  // The text between two positions of the document, pieces joined, lines ended by LF.
  QString TextBetween(int from, int to) const;
  // Characters of the widest sign of a hex digit that one display line holds.
  int CharactersPerLine() const;
  void WrapFor(const QString &text);
};

} // namespace quil::platform
