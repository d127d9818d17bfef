#include "LongTextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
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
  }
}

TEST_F(LongTextBoxTest, ReadOnlyBoxLaysLongLinesOutInPiecesOfWholeDisplayLines) {
  box.setReadOnly(true);
  box.SetText("top\r\n" + Hex(30000) + "\r\nbottom");
  QTextDocument *document = box.document();
  // 30,000 characters in pieces of a little under 4,096.
  ASSERT_GE(document->blockCount(), 2 + 8) << "the long line is cut into pieces";
  EXPECT_LE(document->blockCount(), 2 + 9);
  EXPECT_EQ(document->firstBlock().text(), QStringLiteral("top"));
  EXPECT_EQ(document->lastBlock().text(), QStringLiteral("bottom"));
  // Every piece but the line's last fills its display lines to the end, so the hex runs on
  // evenly across the pieces.
  QTextBlock first = document->firstBlock().next();
  box.ensureCursorVisible();
  QApplication::processEvents();
  ASSERT_NE(first.layout(), nullptr);
  const QTextLine line = first.layout()->lineAt(0);
  ASSERT_TRUE(line.isValid());
  const int perLine = line.textLength();
  EXPECT_GT(perLine, 40);
  for (QTextBlock piece = first; piece.next() != document->lastBlock(); piece = piece.next())
    EXPECT_EQ((piece.length() - 1) % perLine, 0) << "block " << piece.blockNumber();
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
