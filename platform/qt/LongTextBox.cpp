#include "LongTextBox.h"

#include <QFocusEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace quil::platform {
namespace {

// The user state of a block that continues the line of the block before it.
constexpr int Piece = 1;

bool HasLongRun(const QString &text) {
  int run = 0;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > LongTextBox::LongRun)
      return true;
  }
  return false;
}

} // namespace

LongTextBox::LongTextBox(QWidget *parent) : SelectsAllOnFocus<QPlainTextEdit>(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void LongTextBox::SetText(std::string_view text) {
  const QString display = ToDisplayText(text);
  WrapFor(display);
  if (!isReadOnly()) {
    setPlainText(display);
    return;
  }
  // Lines cut into pieces of whole display lines; the blocks that continue a line are marked.
  const int perLine = CharactersPerLine();
  const int piece = std::max(perLine, PieceLength / perLine * perLine);
  QString pieces;
  pieces.reserve(display.size() + display.size() / piece + 1);
  std::vector<int> continuing; // block numbers
  int block = 0;
  qsizetype lineStart = 0;
  while (true) {
    qsizetype lineEnd = display.indexOf(QLatin1Char('\n'), lineStart);
    if (lineEnd < 0)
      lineEnd = display.size();
    for (qsizetype at = lineStart; at < lineEnd || at == lineStart; at += piece) {
      if (at > lineStart) {
        pieces += QLatin1Char('\n');
        continuing.push_back(++block);
      }
      pieces += QStringView(display).mid(at, std::min<qsizetype>(piece, lineEnd - at));
    }
    if (lineEnd == display.size())
      break;
    pieces += QLatin1Char('\n');
    ++block;
    lineStart = lineEnd + 1;
  }
  setPlainText(pieces);
  for (const int number : continuing)
    document()->findBlockByNumber(number).setUserState(Piece);
}

std::string LongTextBox::Text() const {
  return FromDisplayText(TextBetween(0, document()->characterCount() - 1));
}

QString LongTextBox::TextBetween(int from, int to) const {
  QString text;
  for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    if (block.position() > from && block.userState() != Piece)
      text += QLatin1Char('\n');
    const int start = std::max(from - block.position(), 0);
    const int end = std::min(to - block.position(), block.length() - 1);
    text += block.text().mid(start, end - start);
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

void LongTextBox::WrapFor(const QString &text) {
  setWordWrapMode(HasLongRun(text) ? QTextOption::WrapAnywhere
                                   : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QMimeData *LongTextBox::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto *data = new QMimeData;
  data->setText(TextBetween(cursor.selectionStart(), cursor.selectionEnd()));
  return data;
}

void LongTextBox::insertFromMimeData(const QMimeData *source) {
  if (source->hasText() && HasLongRun(source->text()))
    setWordWrapMode(QTextOption::WrapAnywhere);
  QPlainTextEdit::insertFromMimeData(source);
}

} // namespace quil::platform
