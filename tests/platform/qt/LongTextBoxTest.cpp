#include "LongTextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>

namespace quil::platform {
namespace {

std::string Hex(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i)
    text += "0123456789ABCDEF"[(i * 7) % 16];
  return text;
}

class LongTextBoxTest : public testing::Test {
protected:
  LongTextBoxTest() {
    box.resize(385, 257);
    QFont font(QStringLiteral("Noto Sans Mono CJK SC"), 9);
    font.setStyleHint(QFont::TypeWriter);
    box.setFont(font);
    box.show();
  }
  LongTextBox box;
};

TEST_F(LongTextBoxTest, TextComesBackAsItWasSetReadOnlyOrNot) {
  const std::string texts[] = {
      "",
      "两行\r\n文字",
      "header\r\n\r\n\r\n" + Hex(20000) + "\r\n\r\n" + Hex(4096 * 3) + "\r\nend\r\n",
      Hex(100) + "\r\n",
  };
  for (const bool readOnly : {false, true}) {
    box.setReadOnly(readOnly);
    for (const std::string &text : texts) {
      box.SetText(text);
      EXPECT_EQ(box.Text(), text) << "read-only " << readOnly << ", " << text.size() << " bytes";
    }
    // A lone CR and a paragraph separator end a line in a text box, as a CR LF does; a long line
    // after them is still one line.
    const std::string hex = Hex(9000);
    box.SetText("a\rb\u2029c\r\n" + hex + "\rz");
    EXPECT_TRUE(box.Text() == "a\r\nb\r\nc\r\n" + hex + "\r\nz") << "read-only " << readOnly;
  }
}

// Every block of the line that starts at block first but the line's last fills its display lines
// to the end, so that the line runs on evenly across its pieces.
void ExpectWholeDisplayLines(LongTextBox &box, QTextBlock first, const QTextBlock &next) {
  box.ensureCursorVisible();
  QApplication::processEvents();
  const QTextBlock probe = box.document()->findBlockByNumber(first.blockNumber() + 1);
  ASSERT_NE(probe.layout(), nullptr);
  const QTextLine line = probe.layout()->lineAt(0);
  ASSERT_TRUE(line.isValid());
  const int perLine = line.textLength();
  EXPECT_GT(perLine, 40);
  for (QTextBlock piece = first; piece.next() != next; piece = piece.next())
    EXPECT_EQ((piece.length() - 1) % perLine, 0) << "block " << piece.blockNumber();
}

TEST_F(LongTextBoxTest, LongLinesAreLaidOutInPiecesOfWholeDisplayLinesEditableOrNot) {
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    box.setReadOnly(readOnly);
    box.SetText("top\r\n" + Hex(30000) + "\r\nbottom");
    QTextDocument *document = box.document();
    // 30,000 characters in pieces of a little under 4,096.
    ASSERT_GE(document->blockCount(), 2 + 8) << "the long line is cut into pieces";
    EXPECT_LE(document->blockCount(), 2 + 9);
    EXPECT_EQ(document->firstBlock().text(), QStringLiteral("top"));
    EXPECT_EQ(document->lastBlock().text(), QStringLiteral("bottom"));
    ExpectWholeDisplayLines(box, document->firstBlock().next(), document->lastBlock());
  }
}

// Edits at the joints of the pieces of an editable box, each undone and done again: the text is
// what the user sees, a line that runs on across the joints.
TEST_F(LongTextBoxTest, EditsAtAndAcrossTheJointsOfPiecesTreatThemAsNoCharacter) {
  const std::string hex = Hex(10000);
  const std::string original = "top\r\n" + hex + "\r\nend";
  box.SetText(original);
  QTextDocument *document = box.document();
  const int piece = document->findBlockByNumber(1).length() - 1;
  ASSERT_LT(piece, 5000);
  // The position in the document of the hex digit at index i: at a joint, the start of the piece.
  auto at = [&](int i) { return document->findBlockByNumber(1).position() + i + i / piece; };
  auto place = [&](int from, int to) {
    QTextCursor cursor(document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
  };
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(&box, k, modifiers);
  };
  auto line = [&](const std::string &changed) { return "top\r\n" + changed + "\r\nend"; };
  const std::size_t p = static_cast<std::size_t>(piece);
  const struct {
    const char *name;
    std::function<void()> edit;
    std::string text;
  } cases[] = {
      {"Enter inside the first piece",
       [&] {
         place(at(10), at(10));
         key(Qt::Key_Return);
       },
       line(hex.substr(0, 10) + "\r\n" + hex.substr(10))},
      {"Enter at the start of a piece",
       [&] {
         place(at(piece), at(piece));
         key(Qt::Key_Return);
       },
       line(hex.substr(0, p) + "\r\n" + hex.substr(p))},
      {"Enter inside a later piece",
       [&] {
         place(at(piece + 10), at(piece + 10));
         key(Qt::Key_Return);
       },
       line(hex.substr(0, p + 10) + "\r\n" + hex.substr(p + 10))},
      {"Backspace at the start of a piece",
       [&] {
         place(at(piece), at(piece));
         key(Qt::Key_Backspace);
       },
       line(hex.substr(0, p - 1) + hex.substr(p))},
      {"Delete at the end of a piece",
       [&] {
         place(at(piece) - 1, at(piece) - 1);
         key(Qt::Key_Delete);
       },
       line(hex.substr(0, p) + hex.substr(p + 1))},
      {"a letter typed at the start of a piece",
       [&] {
         place(at(piece), at(piece));
         key(Qt::Key_X);
       },
       line(hex.substr(0, p) + "x" + hex.substr(p))},
      {"two lines pasted inside a piece",
       [&] {
         QApplication::clipboard()->setText(QStringLiteral("u\nv"));
         place(at(piece + 10), at(piece + 10));
         key(Qt::Key_V, Qt::ControlModifier);
       },
       line(hex.substr(0, p + 10) + "u\r\nv" + hex.substr(p + 10))},
      {"a selection across a joint deleted",
       [&] {
         place(at(piece - 5), at(piece + 5));
         key(Qt::Key_Delete);
       },
       line(hex.substr(0, p - 5) + hex.substr(p + 5))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    box.SetText(original);
    c.edit();
    EXPECT_TRUE(box.Text() == c.text) << "edited";
    box.undo();
    EXPECT_TRUE(box.Text() == original) << "undone";
    box.redo();
    EXPECT_TRUE(box.Text() == c.text) << "done again";
  }
}

// Shift+Enter, and a line or paragraph separator pasted or committed by an input method, give an
// ordinary line break: the code page holds no separator, which would come back as "?".
TEST_F(LongTextBoxTest, LineSeparatorsAreOrdinaryLineBreaks) {
  const std::string hex = Hex(10000);
  auto typeLines = [&](Qt::Key enter) {
    QTest::keyClicks(&box, QStringLiteral("line1"));
    QTest::keyClick(&box, enter, Qt::ShiftModifier);
    QTest::keyClicks(&box, QStringLiteral("line2"));
  };
  auto paste = [&](const QString &text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
  };
  const struct {
    const char *name;
    std::string start;
    int at; // where the cursor stands, -1 for a selection of the whole text
    std::function<void()> edit;
    std::string text;
  } cases[] = {
      {"Shift+Return typed", "", 0, [&] { typeLines(Qt::Key_Return); }, "line1\r\nline2"},
      {"Shift+Enter of the keypad typed", "", 0, [&] { typeLines(Qt::Key_Enter); },
       "line1\r\nline2"},
      {"Shift+Return over a selection", "old", -1, [&] { typeLines(Qt::Key_Return); },
       "line1\r\nline2"},
      {"Shift+Return inside a later piece of a long line", hex, 5000,
       [&] { QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier); },
       hex.substr(0, 5000) + "\r\n" + hex.substr(5000)},
      {"a line separator pasted", "", 0, [&] { paste(QStringLiteral("a\u2028b")); }, "a\r\nb"},
      {"a paragraph separator pasted", "", 0, [&] { paste(QStringLiteral("a\u2029b")); }, "a\r\nb"},
      {"separators shown", "", 0, [&] { box.SetDisplayText(QStringLiteral("a\u2028b\u2029c")); },
       "a\r\nb\r\nc"},
      {"a line separator an input method committed", "ab", 1,
       [&] { box.textCursor().insertText(QStringLiteral("\u2028")); }, "a\r\nb"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    box.SetText(c.start);
    QTextCursor cursor(box.document());
    if (c.at < 0)
      cursor.select(QTextCursor::Document);
    else if (const int piece = box.document()->firstBlock().length() - 1; piece > 0)
      cursor.setPosition(c.at + c.at / piece); // a joint between pieces takes a position
    box.setTextCursor(cursor);
    c.edit();
    EXPECT_TRUE(box.Text() == c.text) << box.Text().substr(0, 40);
    box.selectAll();
    box.copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              QString::fromStdString(c.text)
                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                  .toStdString())
        << "copied";
  }
}

TEST_F(LongTextBoxTest, ALongLinePastedWithTheKeysGoesInAsPiecesInOneStep) {
  box.SetText("ab\r\ncd");
  QTextCursor cursor(box.document());
  cursor.setPosition(1);
  box.setTextCursor(cursor);
  const std::string hex = Hex(20000);
  QApplication::clipboard()->setText(QString::fromStdString(hex));
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(box.Text() == "a" + hex + "b\r\ncd");
  QTextDocument *document = box.document();
  EXPECT_GE(document->blockCount(), 1 + 20000 / LongTextBox::PieceLength + 1);
  EXPECT_EQ(box.wordWrapMode(), QTextOption::WrapAnywhere);
  // The pieces continue the line where the cursor stood.
  ExpectWholeDisplayLines(box, document->firstBlock(), document->lastBlock());
  box.undo();
  EXPECT_EQ(box.Text(), "ab\r\ncd");
}

// Long texts go into the box in parts; the parts decode as the whole would, also where a
// character, a broken character or a byte order mark stands at a part's edge.
TEST_F(LongTextBoxTest, LongTextsDecodeAsAWholeAtEveryPartsEdge) {
  constexpr std::size_t MiB = 1 << 20;
  std::string text(MiB - 1, 'a');
  text += "\xE4\xB8\xAD"; // a character across the first megabyte's end
  text.resize(2 * MiB - 1, 'b');
  text += "\xE4\xB8"; // a broken character there
  text.resize(3 * MiB, 'c');
  text += "\xEF\xBB\xBF"; // a byte order mark, which a decoding drops only at the very start
  text.resize(4 * MiB - 2, 'd');
  text += "\x80\x80\x80\x80\x80\x80 end";
  for (const bool readOnly : {false, true}) {
    box.setReadOnly(readOnly);
    box.SetText(text);
    EXPECT_TRUE(box.Text() == QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString())
        << (readOnly ? "read-only" : "editable");
  }
}

TEST_F(LongTextBoxTest, SelectionCopiesPiecesAsOneLine) {
  box.setReadOnly(true);
  const std::string hex = Hex(10000);
  box.SetText("a\r\n" + hex + "\r\nb");
  box.selectAll();
  box.copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "a\n" + hex + "\nb");

  QTextCursor part(box.document());
  part.setPosition(2 + 4000);
  part.setPosition(2 + 9000 + 2, QTextCursor::KeepAnchor); // into the piece after the cut
  box.setTextCursor(part);
  box.copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), hex.substr(4000, 5000))
      << "no line break inside";
}

TEST_F(LongTextBoxTest, LongRunsWithoutBlanksWrapAnywhere) {
  box.SetText("short words wrap at word ends");
  EXPECT_EQ(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  box.SetText(Hex(LongTextBox::LongRun + 1));
  EXPECT_EQ(box.wordWrapMode(), QTextOption::WrapAnywhere);
  box.SetText("words");
  EXPECT_EQ(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

  // Pasted with the keyboard too.
  box.SetText("");
  QApplication::clipboard()->setText(QString::fromStdString(Hex(LongTextBox::LongRun + 1)));
  box.paste();
  EXPECT_EQ(box.wordWrapMode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(box.Text(), Hex(LongTextBox::LongRun + 1));
}

TEST(LongTextBoxFocus, FocusSelectsTheWholeTextAlsoWhenAClickBringsIt) {
  QWidget window;
  auto *box = new LongTextBox(&window);
  auto *button = new QPushButton(&window);
  box->setGeometry(0, 0, 300, 200);
  button->setGeometry(0, 210, 60, 24);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  box->SetText("第一行\r\n第二行");
  const QString whole = QStringLiteral("第一行\u2029第二行");

  button->setFocus();
  QTest::keyClick(button, Qt::Key_Tab);
  ASSERT_TRUE(box->hasFocus());
  EXPECT_EQ(box->textCursor().selectedText(), whole);

  button->setFocus();
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(box->textCursor().selectedText(), whole);
}

} // namespace
} // namespace quil::platform
