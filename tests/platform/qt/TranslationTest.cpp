/*
 * Checks that loading Qt's Chinese translation turns Qt's own dialog texts into Chinese, and that
 * a folder without it leaves them in English. Each test reads the texts through ReadQtTexts, which
 * builds a real message box and a non-native file dialog and picks Qt's widgets out of them by
 * object name. The fixture's destructor removes whatever translator a test stored, so the order of
 * the tests does not matter.
 */
#include "Translation.h"

#include "TestSupport.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>

namespace quil::platform {
namespace {

// Qt's texts as the user meets them: a message box's OK button, and the file-open dialog's
// file name label and first column.
struct QtTexts {
  QString okButton;
  QString fileNameLabel;
  QString firstColumn;
};

QtTexts ReadQtTexts() {
  QtTexts texts;
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quilmet"), QStringLiteral("x"),
                  QMessageBox::Ok);
  texts.okButton = box.button(QMessageBox::Ok)->text();
  QFileDialog dialog;
  // Without Qt's own widget dialog the children named below may not exist, and both texts would
  // stay empty.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (auto *label = dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel")))
    texts.fileNameLabel = label->text();
  if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
    texts.firstColumn = view->model()->headerData(0, Qt::Horizontal).toString();
  return texts;
}

// Removes what a test installed, so that the other tests of the program see Qt in English.
class TranslationTest : public testing::Test {
protected:
  ~TranslationTest() override {
    // A test whose loader returned nullptr leaves nothing to remove.
    if (translator != nullptr) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
  QTranslator *translator = nullptr;
};

TEST_F(TranslationTest, QtsDialogsButtonsAndColumnsSpeakChinese) {
  // Read before loading, this checks the test's premise: no earlier test has left a translator
  // installed.
  const QtTexts english = ReadQtTexts();
  EXPECT_EQ(english.okButton, QStringLiteral("OK"));
  translator = LoadQtChineseTranslation();
  ASSERT_NE(translator, nullptr) << "Qt's translations are not in "
                                 << QtTranslationsFolder().toStdString()
                                 << " (Debian package qt6-translations-l10n)";
  const QtTexts chinese = ReadQtTexts();
  EXPECT_EQ(chinese.okButton, QStringLiteral("确定"));
  EXPECT_TRUE(chinese.fileNameLabel.startsWith(QStringLiteral("文件名")))
      << chinese.fileNameLabel.toStdString();
  EXPECT_EQ(chinese.firstColumn, QStringLiteral("名称"));
}

TEST_F(TranslationTest, WithoutTheTranslationQtStaysInEnglish) {
  test::TempDir empty;
  // A folder with no translation files makes the loader return nullptr, and the texts read next
  // show that nothing was installed.
  translator = LoadQtChineseTranslation(QString::fromStdString(empty.path().string()));
  EXPECT_EQ(translator, nullptr);
  const QtTexts texts = ReadQtTexts();
  EXPECT_EQ(texts.okButton, QStringLiteral("OK"));
  EXPECT_EQ(texts.firstColumn, QStringLiteral("Name"));
}

} // namespace
} // namespace quil::platform
