/*
 * Tests the modal password prompt opened by ShowPasswordPrompt, which returns only after the
 * dialog closes. Each test therefore hands Show a callback that drives the dialog while it is
 * open, through the hook registered by test::WhenModalShown. The fixture's EnteredPassword is the
 * string the prompt writes into, and programFolder is passed as the program folder. The tests
 * cover confirming with OK, Return and Enter, masking, Escape leaving the dialog open, the close
 * box writing nothing, a fresh empty box on every showing, and the dialog's title, size, buttons
 * and icon.
 */
#include "PasswordPrompt.h"

#include "TestSupport.h"
#include "Twips.h"
#include "WindowTestSupport.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

namespace quil::keys {
namespace {

using test::Find;

class PasswordPromptTest : public testing::Test {
protected:
  // Shows the prompt as a caller does; drive runs while it is open.
  void Show(std::function<void(QDialog &prompt)> drive) {
    // The hook must be registered before ShowPasswordPrompt is called, because that call blocks
    // until the dialog closes. An ASSERT failing in the hook returns only from the lambda and does
    // not end the test.
    test::WhenModalShown([drive](QWidget &modal) {
      auto *prompt = qobject_cast<QDialog *>(&modal);
      ASSERT_NE(prompt, nullptr);
      ASSERT_EQ(prompt->objectName(), QStringLiteral("PasswordPromptForm"));
      drive(*prompt);
    });
    // EnteredPassword is passed in and is later compared with what was typed, so it is where the
    // prompt hands back the text.
    ShowPasswordPrompt(EnteredPassword, programFolder.path().string());
  }
  std::string EnteredPassword;
  test::TempDir programFolder;
};

TEST_F(PasswordPromptTest, OkAndEnterHandBackTheBoxExactlyAsTyped) {
  enum class Way { ClickOk, PressEnter };
  // Surrounding blanks, non-ASCII text and the empty string are each tried with both ways, eight
  // runs in all.
  const std::string passwords[] = {"secret", "  blanks kept  ", "口令", ""};
  for (Way way : {Way::ClickOk, Way::PressEnter})
    for (const std::string &typed : passwords) {
      // Cleared on every run so that a value left by the previous run cannot pass the check.
      EnteredPassword.clear();
      bool emptiedBeforeClosing = false;
      Show([&](QDialog &prompt) {
        auto *box = Find<QLineEdit>(prompt, "password");
        box->setText(QString::fromStdString(typed));
        // The box is emptied by OK before the window goes.
        QObject::connect(&prompt, &QDialog::finished,
                         [&, box] { emptiedBeforeClosing = box->text().isEmpty(); });
        if (way == Way::ClickOk)
          QTest::mouseClick(Find<QPushButton>(prompt, "ok"), Qt::LeftButton);
        else
          QTest::keyClick(box, Qt::Key_Return);
      });
      EXPECT_EQ(EnteredPassword, typed) << "way " << static_cast<int>(way);
      EXPECT_TRUE(emptiedBeforeClosing);
    }
}

TEST_F(PasswordPromptTest, TypedKeysReachTheBoxMasked) {
  QString shown;
  Show([&](QDialog &prompt) {
    auto *box = Find<QLineEdit>(prompt, "password");
    // Ten characters are typed, so the masked display shows ten asterisks.
    QTest::keyClicks(box, QStringLiteral(" pass word"));
    shown = box->displayText();
    // Key_Enter confirms as well, just as Key_Return does in the first test.
    QTest::keyClick(box, Qt::Key_Enter);
  });
  EXPECT_EQ(EnteredPassword, " pass word");
  EXPECT_EQ(shown, QStringLiteral("**********"));
}

TEST_F(PasswordPromptTest, CloseBoxWritesNothingAndEscapeDoesNotClose) {
  bool openAfterEscape = false;
  Show([&](QDialog &prompt) {
    auto *box = Find<QLineEdit>(prompt, "password");
    box->setText(QStringLiteral("typed but not confirmed"));
    QTest::keyClick(box, Qt::Key_Escape);
    // Escape must leave the dialog visible; close() then shuts it through the close box, after
    // which the unconfirmed text must not have been written.
    openAfterEscape = prompt.isVisible();
    prompt.close();
  });
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(EnteredPassword, "");
}

TEST_F(PasswordPromptTest, EveryShowingStartsWithAnEmptyBox) {
  for (const char *typed : {"first", "second"}) {
    // A sentinel value, so that a callback that never ran cannot pass as an empty box.
    QString atShow = QStringLiteral("not looked at");
    Show([&](QDialog &prompt) {
      auto *box = Find<QLineEdit>(prompt, "password");
      atShow = box->text();
      box->setText(QString::fromLatin1(typed));
      QTest::mouseClick(Find<QPushButton>(prompt, "ok"), Qt::LeftButton);
    });
    EXPECT_EQ(atShow, QString()) << "showing before " << typed;
    EXPECT_EQ(EnteredPassword, typed);
    EnteredPassword.clear();
  }
}

TEST_F(PasswordPromptTest, LooksAsDesigned) {
  std::filesystem::create_directory(programFolder.path() / "sys");
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  // A 16 by 16 solid blue icon is written into sys/qtk.ico under the program folder; the pixel
  // read at (8, 8) checks that this file became the window icon.
  ASSERT_TRUE(image.save(QString::fromStdString(programFolder / "sys/qtk.ico"), "ICO"));
  Show([](QDialog &prompt) {
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("请输入密钥保护口令（必选项，不得为空）"));
    EXPECT_EQ(Find<QPushButton>(prompt, "ok")->text(), QStringLiteral("O K"));
    EXPECT_TRUE(Find<QPushButton>(prompt, "ok")->isDefault());
    EXPECT_EQ(Find<QLineEdit>(prompt, "password")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(prompt.isModal());
    EXPECT_EQ(prompt.size(),
              QSize(platform::TwipsToPixelsX(prompt, 4320), platform::TwipsToPixelsY(prompt, 630)));
    EXPECT_FALSE(prompt.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(prompt.windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    prompt.close();
  });
}

} // namespace
} // namespace quil::keys
