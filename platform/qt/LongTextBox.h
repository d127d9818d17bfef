// A multi-line text box for texts of any length, such as the armours of the text window.
#pragma once

#include "Controls.h"

#include <QPlainTextEdit>
#include <string>
#include <string_view>

namespace quil::platform {

// A multi-line box with a vertical scroll bar that selects its whole text whenever it gains the
// focus; its text goes in and out with CR LF line breaks. Only what is in sight is laid out, and
// long texts stay quick, editable or not:
// - a text with a run of more than LongRun characters without a blank is wrapped anywhere, since
//   word wrapping such a run takes time that grows with the square of its length;
// - a line longer than a piece is held as pieces of whole display lines (laying out one long line
//   takes tens of bytes and a fraction of a microsecond a character, all of it at once), which
//   are read, selected, copied and edited as the one line they are. A line break typed or pasted
//   inside a piece is a line break; Backspace and Delete at the joint of two pieces delete the
//   character beyond it.
class LongTextBox : public SelectsAllOnFocus<QPlainTextEdit> {
  Q_OBJECT
public:
  explicit LongTextBox(QWidget *parent = nullptr);

  // The text, UTF-8 with CR LF line breaks.
  void SetText(std::string_view text);
  std::string Text() const;
  // The text as Qt and the clipboard have it (LF line breaks; CR LF counts as one).
  void SetDisplayText(QStringView text);

  static constexpr int LongRun = 1000;
  // About this many characters a piece, rounded down to whole display lines.
  static constexpr int PieceLength = 4096;

protected:
  QMimeData *createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData *source) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  // The text between two positions of the document, pieces joined, lines ended by LF.
  QString TextBetween(int from, int to) const;
  // Characters of the widest sign of a hex digit that one display line holds.
  int CharactersPerLine() const;
  // Characters a piece holds: whole display lines.
  int PieceCharacters() const;
  void WrapFor(QStringView text);
  // Replaces the whole text: no undo step, the cursor at the start.
  template <class Feed> void Replace(Feed feed);
};

} // namespace quil::platform
