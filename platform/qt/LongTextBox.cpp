#include "LongTextBox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace quil::platform {
namespace {

// The block format property of a block that continues the line of the block before it. A block
// format, unlike a block's user state, is kept by undo and redo and by the block that remains
// when two are joined.
constexpr int ContinuesLine = QTextFormat::UserProperty + 1;

bool Continues(const QTextBlock &block) { return block.blockFormat().boolProperty(ContinuesLine); }

// The characters that end a block wherever a text is inserted into a document, and the line
// separator, which looks like a line break and which no code page holds.
bool EndsBlock(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
         c == QChar(0xFDD1) || c == QChar::LineSeparator;
}

// A block's text with the line breaks that a block may still hold (a line separator that an
// input method committed) written as breaks.
QString BlockText(const QTextBlock &block, QLatin1String lineBreak) {
  QString text = block.text();
  text.replace(QChar::LineSeparator, lineBreak);
  text.replace(QChar::ParagraphSeparator, lineBreak);
  return text;
}

// Writes a text at a cursor, in parts given one after the other: its line breaks as new blocks,
// its lines longer than a piece as pieces, each a block of its own marked as continuing its line.
// Short lines go in together, to be split by the document; whatever is written, only as many
// characters as a piece are held outside the document at a time.
class PieceWriter {
public:
  // column: characters of the current block before the cursor.
  PieceWriter(QTextCursor &cursor, int piece, int column)
      : cursor_(cursor), piece_(piece), column_(column % piece),
        inPiece_(Continues(cursor.block())) {
    line_ = cursor.blockFormat();
    line_.clearProperty(ContinuesLine);
    continuation_ = line_;
    continuation_.setProperty(ContinuesLine, true);
  }
  ~PieceWriter() { Flush(); }

  void Write(QStringView text) {
    qsizetype at = 0;
    while (at < text.size()) {
      const QChar c = text[at];
      if (crEnded_) {
        crEnded_ = false;
        if (c == u'\n') {
          ++at;
          continue;
        }
      }
      if (EndsBlock(c)) {
        LineBreak(c == u'\r');
        ++at;
        continue;
      }
      // A piece ends where it is full, but never between the two halves of a character.
      if (column_ >= piece_ && !(c.isLowSurrogate() && lastHigh_)) {
        Flush();
        cursor_.insertBlock(continuation_);
        inPiece_ = true;
        column_ = 0;
      }
      qsizetype end = at + 1;
      const qsizetype limit = std::min(text.size(), at + std::max(1, piece_ - column_));
      while (end < limit && !EndsBlock(text[end]))
        ++end;
      Append(text.sliced(at, end - at));
      at = end;
    }
  }

  bool LongRun() const { return longRun_; }

private:
  void LineBreak(bool cr) {
    crEnded_ = cr;
    // New blocks take the format of the block they are split from: no mark after a piece.
    if (inPiece_) {
      Flush();
      cursor_.insertBlock(line_);
      inPiece_ = false;
    } else {
      pending_ += u'\n';
    }
    column_ = 0;
    run_ = 0;
  }

  void Append(QStringView part) {
    pending_ += part;
    column_ += static_cast<int>(part.size());
    lastHigh_ = part.back().isHighSurrogate();
    for (const QChar c : part) {
      run_ = c.isSpace() ? 0 : run_ + 1;
      longRun_ = longRun_ || run_ > LongTextBox::LongRun;
    }
    if (pending_.size() >= piece_)
      Flush();
  }

  void Flush() {
    if (pending_.isEmpty())
      return;
    cursor_.insertText(pending_);
    pending_.clear();
  }

  QTextCursor &cursor_;
  const int piece_;
  QTextBlockFormat line_;
  QTextBlockFormat continuation_;
  int column_;
  bool inPiece_;
  bool crEnded_ = false;  // a CR ended the last line: an LF right after it is part of the break
  bool lastHigh_ = false; // the last character is the first half of a character
  int run_ = 0;
  bool longRun_ = false;
  QString pending_;
};

// UTF-8 text as parts of about this many bytes, so that no copy of it all is made.
constexpr std::size_t Utf8Part = 1 << 20;

// Where a part of UTF-8 text may end at or after at: before a byte that begins a character (or
// that no character can hold) and not before a byte order mark, which Qt drops at the start of
// a text. The decoding of the parts is then that of the whole.
std::size_t PartEnd(std::string_view text, std::size_t at) {
  auto continuation = [&](std::size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  while (at < text.size() && (continuation(at) || text.substr(at).starts_with("\xEF\xBB\xBF")))
    ++at;
  return std::min(at, text.size());
}

} // namespace

LongTextBox::LongTextBox(QWidget *parent) : SelectsAllOnFocus<QPlainTextEdit>(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

template <class Feed> void LongTextBox::Replace(Feed feed) {
  clear();
  QTextDocument *doc = document();
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  bool longRun = false;
  {
    PieceWriter writer(cursor, PieceCharacters(), 0);
    feed(writer);
    longRun = writer.LongRun();
  }
  cursor.endEditBlock();
  doc->setUndoRedoEnabled(undo);
  setWordWrapMode(longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTextCursor(QTextCursor(doc));
}

void LongTextBox::SetText(std::string_view text) {
  // Each line break CR LF reaches the writer as one.
  Replace([&](PieceWriter &writer) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = PartEnd(text, at + std::min(Utf8Part, text.size() - at));
      writer.Write(QString::fromUtf8(text.data() + at, static_cast<qsizetype>(end - at)));
      at = end;
    }
  });
}

void LongTextBox::SetDisplayText(QStringView text) {
  Replace([&](PieceWriter &writer) { writer.Write(text); });
}

std::string LongTextBox::Text() const {
  std::string text;
  // As many bytes as characters, line breaks included, for ASCII text such as an armour.
  text.reserve(static_cast<std::size_t>(document()->characterCount() + document()->blockCount()));
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
    if (block != document()->firstBlock() && !Continues(block))
      text += "\r\n";
    text += BlockText(block, QLatin1String("\r\n")).toStdString();
  }
  return text;
}

QString LongTextBox::TextBetween(int from, int to) const {
  QString text;
  for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    if (block.position() > from && !Continues(block))
      text += QLatin1Char('\n');
    const int start = std::max(from - block.position(), 0);
    const int end = std::min(to - block.position(), block.length() - 1);
    text += BlockText(block, QLatin1String("\n")).mid(start, end - start);
  }
  return text;
}

int LongTextBox::CharactersPerLine() const {
  QTextLayout probe(QString(PieceLength, QLatin1Char('D')), font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAnywhere);
  probe.setTextOption(option);
  probe.beginLayout();
  QTextLine line = probe.createLine();
  line.setLineWidth(viewport()->width() - 2 * document()->documentMargin());
  probe.endLayout();
  return std::max(1, line.textLength());
}

int LongTextBox::PieceCharacters() const {
  const int perLine = CharactersPerLine();
  return std::max(perLine, PieceLength / perLine * perLine);
}

void LongTextBox::WrapFor(QStringView text) {
  int run = 0;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > LongRun)
      return setWordWrapMode(QTextOption::WrapAnywhere);
  }
}

QMimeData *LongTextBox::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto *data = new QMimeData;
  data->setText(TextBetween(cursor.selectionStart(), cursor.selectionEnd()));
  return data;
}

// A paste or a drop: one step to undo, its long lines in pieces as well.
void LongTextBox::insertFromMimeData(const QMimeData *source) {
  if (!source->hasText())
    return;
  const QString text = source->text();
  WrapFor(text);
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  {
    PieceWriter writer(cursor, PieceCharacters(), cursor.positionInBlock());
    writer.Write(text);
  }
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

void LongTextBox::keyPressEvent(QKeyEvent *event) {
  // Shift+Enter breaks the line as Enter does: a line separator would reach the code page as "?".
  if (!isReadOnly() && event->matches(QKeySequence::InsertLineSeparator)) {
    QKeyEvent enter(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                    event->text(), event->isAutoRepeat(), event->count());
    keyPressEvent(&enter);
    event->setAccepted(enter.isAccepted());
    return;
  }
  QTextCursor cursor = textCursor();
  if (isReadOnly() || cursor.hasSelection())
    return SelectsAllOnFocus<QPlainTextEdit>::keyPressEvent(event);
  // A line break typed inside a piece starts a line of its own, not another piece of that line.
  if (event->matches(QKeySequence::InsertParagraphSeparator) && Continues(cursor.block())) {
    QTextBlockFormat line = cursor.blockFormat();
    line.clearProperty(ContinuesLine);
    cursor.insertBlock(line);
    setTextCursor(cursor);
    ensureCursorVisible();
    return;
  }
  // The joint between two pieces is no character: the key deletes the one beyond it.
  const bool backspace =
      event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
  if (backspace) {
    while (cursor.atBlockStart() && Continues(cursor.block()) &&
           cursor.movePosition(QTextCursor::PreviousCharacter)) {
    }
  } else if (event->matches(QKeySequence::Delete)) {
    while (cursor.atBlockEnd() && Continues(cursor.block().next()) &&
           cursor.movePosition(QTextCursor::NextCharacter)) {
    }
  }
  if (cursor.position() != textCursor().position())
    setTextCursor(cursor);
  SelectsAllOnFocus<QPlainTextEdit>::keyPressEvent(event);
}

} // namespace quil::platform
