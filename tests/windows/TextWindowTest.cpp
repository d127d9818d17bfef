// The text window through its buttons, with scripted dialogs, the real clipboard and a temporary
// program folder holding test keys: its look, the four operations, paste and copy, the self-test,
// and the main window's text window button that opens it.
#include "TextWindow.h"

#include "AnsiCodePage.h"
#include "Controls.h"
#include "KeysTestSupport.h"
#include "LongTextBox.h"
#include "MainWindow.h"
#include "MainWindowLogic.h"
#include "ScriptedDialogs.h"
#include "Twips.h"
#include "Window.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

namespace quil::windows {
namespace {

namespace fs = std::filesystem;
using keys::Bytes;
using keys::Shared;
using test::Find;
using test::ShownBox;

// Drives a TextWindow inside a KeysTest fixture. SetUp writes two password-protected keys into the
// temporary program folder and opens a window whose password hook hands over the next scripted
// password and whose second hook counts how often the main window is shown again. Each test fills
// the input box, queues file-dialog answers and passwords, clicks a button by its one-based
// number, then reads the output box and the boxes that ScriptedDialogs recorded. Run also checks
// that every shown box belonged to the window and that every queued answer and password was used
// up, so asking too few or too many dialogs fails. Later tests bring in a MainWindow, Qt's own
// dialogs or a running event loop.
const std::string Ok = "OK";
// Decrypt output is this header followed directly by the text, so tests compare it with
// PlainHeader + text.
const std::string PlainHeader = "以下部分为上方数据的原文：\r\n\r\n\r\n";
// Holds no line breaks of its own; tests add "\r\n\r\n\r\n" where they check an armour's start,
// and copy leaves this header out, so the clipboard form begins with the breaks.
const std::string CipherHeader = "以下部分为上方文字的密文：";
const std::string SignatureHeader = "以下部分为上方文字的签名：";
// What the boxes hold when the window opens; InputPlaceholder is also fed in as a text to encrypt
// and as a text that decrypt must refuse.
const std::string OutputPlaceholder =
    "系统处理的结果在此处输出\r\n也可以按右边的按键将此处的内容复制到剪贴板当中去";
const std::string InputPlaceholder =
    "请在此处输入待处理的数据\r\n也可以按右边的按钮将剪贴板当中的内容粘贴到此处";
// Verify shows this text both as its message box and in the output box, as the tests compare both.
const std::string VerificationFailed = "签名文件验证失败！\r\n小心他人假冒签名！";

class TextWindowTest : public keys::test::KeysTest {
protected:
  // Put returns the key's full path; that path is what a scripted file dialog answers with, and
  // each key's password is what its password prompt must receive.
  void SetUp() override {
    KeysTest::SetUp();
    alice = Put("KEY/张三.KEY", MakeKey(1, "alice-pw"));
    bob = Put("KEY/others/李四.KEY", MakeKey(2, "bob-pw"));
    Open();
  }
  // window is a QPointer: when a test already deleted the window or let it be destroyed, data() is
  // null and this delete does nothing.
  void TearDown() override {
    delete window.data();
    KeysTest::TearDown();
  }

  // Any earlier window goes first, so tests that change the engine or the sys folder see a window
  // built afresh. Instead of showing a prompt, the first hook writes the next scripted password
  // into Shared().EnteredPassword after checking the prompt's owner.
  void Open() {
    delete window.data();
    window = new TextWindow(dialogs, {[this](QWidget &owner) {
                                        EXPECT_EQ(&owner, window.data()) << "the prompt's owner";
                                        Shared().EnteredPassword = NextPassword();
                                      },
                                      [this] { ++mainWindowShown; }});
    window->Open();
  }

  std::string NextPassword() {
    // Recorded before the queue is checked, so even an unscripted prompt adds an entry; that case
    // then adds a failure and answers with an empty password.
    readyWhenAsked.push_back(QApplication::overrideCursor() == nullptr);
    if (passwords.empty()) {
      ADD_FAILURE() << "no scripted answer for the password prompt";
      return {};
    }
    std::string answer = passwords.front();
    passwords.pop_front();
    return answer;
  }

  // Numbers are one-based into TextWindowButtonNames: 1 to 4 are encrypt, decrypt, sign and
  // verify, 5 is paste and 6 is copy.
  QPushButton *Button(int n) { return Find<QPushButton>(*window, TextWindowButtonNames[n - 1]); }
  platform::LongTextBox *Box(const char *name) {
    return Find<platform::LongTextBox>(*window, name);
  }
  void Press(int n) { Button(n)->click(); }
  void Input(const std::string &text) { Box("input")->SetText(text); }
  std::string Output() { return Box("output")->Text(); }
  std::vector<std::string> Messages() { return dialogs.MessageTexts(); }
  // A fresh ScriptedDialogs drops the boxes recorded so far and any answers still queued.
  void Reset() { dialogs = test::ScriptedDialogs(); }

  // Runs operation n on text with the given dialog answers and passwords; returns the output.
  std::string Run(int n, const std::string &text, std::vector<std::string> answers,
                  std::vector<std::string> scriptedPasswords = {}) {
    // Resetting first means Messages() and Shown() afterwards hold only this run's boxes.
    Reset();
    Input(text);
    for (const std::string &answer : answers)
      dialogs.Answer(answer);
    // assign replaces any passwords left over from an earlier step rather than appending to them.
    passwords.assign(scriptedPasswords.begin(), scriptedPasswords.end());
    Press(n);
    for (const ShownBox &box : dialogs.Shown())
      EXPECT_EQ(box.owner, window.data()) << "the owner of " << box.title << ": " << box.text;
    // An answer left unused means the operation stopped before a dialog the test expected, for
    // example a key dialog it never opened.
    EXPECT_EQ(dialogs.PendingAnswers(), 0u) << "every scripted answer was asked for";
    EXPECT_TRUE(passwords.empty()) << "every scripted password was asked for";
    return Output();
  }
  std::string Encrypt(const std::string &text, const std::string &key) {
    return Run(1, text, {key});
  }
  // Every signature in these tests comes from the first key, chosen in the dialog and unlocked
  // with its own password.
  std::string Sign(const std::string &text) { return Run(3, text, {alice}, {"alice-pw"}); }

  std::string WithoutFirstLine(const std::string &text) { return text.substr(text.find("\r\n")); }

  // The text window that a main window's text window button opened, a window of its own; nullptr
  // when none is shown.
  TextWindow *OpenedTextWindow() const {
    // The fixture's own window is skipped, so only a window opened by a main window's button can
    // be returned; the first visible one wins.
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (auto *text = qobject_cast<TextWindow *>(widget);
          text != nullptr && text != window && text->isVisible())
        return text;
    return nullptr;
  }

  // Runs scenario inside the application's event loop, as the program runs: true when the loop
  // still runs a moment after it, false when something ended the program.
  static bool StillRunsAfter(const std::function<void()> &scenario) {
    // Two exit codes distinct from the 0 that QCoreApplication::quit gives: a quit from a closed
    // last window makes exec return 0, which is neither, so the result is false.
    constexpr int StillRunning = 7;
    constexpr int TimedOut = 8;
    // Posting the scenario with a zero delay makes it run only once exec below has started the
    // loop, so modal dialogs and quit-on-last-window behave as in the program.
    QTimer::singleShot(0, [&scenario] {
      scenario();
      // Time for a quit that a closed window may have asked for to arrive first.
      QTimer::singleShot(200, [] { QCoreApplication::exit(StillRunning); });
    });
    // If the scenario never lets the loop reach its 200 ms exit, this 30-second guard ends exec
    // with TimedOut, which fails the expectation below.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(TimedOut); });
    guard.start(30000);
    const int status = QApplication::exec();
    EXPECT_NE(status, TimedOut) << "the scenario never ended";
    return status == StillRunning;
  }

  test::ScriptedDialogs dialogs;
  // Popped from the front in the order the prompts are asked.
  std::deque<std::string> passwords;
  // For each password prompt, whether the window showed itself ready (no busy cursor).
  std::vector<bool> readyWhenAsked;
  // Raised by the window's second hook, which its close runs.
  int mainWindowShown = 0;
  QPointer<TextWindow> window;
  std::string alice;
  std::string bob;
};

TEST_F(TextWindowTest, ControlsSitWhereTheyBelongWithTheirTexts) {
  // The controls' area: the window's frame comes on top.
  EXPECT_EQ(window->size(), QSize(platform::TwipsToPixelsX(*window, 9900),
                                  platform::TwipsToPixelsY(*window, 8115)));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quilmet——文本专用       征求意见版"));
  const struct {
    const char *name;
    platform::TwipsRect place;
  } controls[] = {
      {"textEncrypt", {0, 0, 1455, 495}}, {"textDecrypt", {1440, 0, 1455, 495}},
      {"textSign", {2880, 0, 1455, 495}}, {"textVerify", {4320, 0, 1455, 495}},
      {"banner", {0, 480, 5775, 450}},    {"input", {0, 960, 5775, 3135}},
      {"paste", {5880, 0, 855, 4095}},    {"output", {0, 4200, 5775, 3855}},
      {"copy", {5880, 4200, 855, 3855}},  {"picture", {6720, 0, 3180, 8100}},
  }; // the picture ends at the window's right edge
  // Each rectangle is checked by converting its left and right edges separately and subtracting,
  // so neighbours that share an edge round the same way; textEncrypt spans 0 to 1455 and
  // textDecrypt starts at 1440, overlapping by 15 twips.
  for (const auto &c : controls) {
    const QWidget *control = Find<QWidget>(*window, c.name);
    const int left = platform::TwipsToPixelsX(*window, c.place.left);
    const int top = platform::TwipsToPixelsY(*window, c.place.top);
    EXPECT_EQ(control->geometry(),
              QRect(left, top,
                    platform::TwipsToPixelsX(*window, c.place.left + c.place.width) - left,
                    platform::TwipsToPixelsY(*window, c.place.top + c.place.height) - top))
        << c.name;
  }
  const char *captions[] = {"文字加密",
                            "文字解密",
                            "文字签名",
                            "验证签名",
                            "粘\n\n<------\n<------\n<------\n<------\n<------\n\n贴",
                            "复\n\n------>\n------>\n------>\n------>\n------>\n\n制"};
  for (int n = 1; n <= 6; ++n) {
    QPushButton *button = Button(n);
    EXPECT_EQ(button->text(), QString::fromUtf8(captions[n - 1])) << TextWindowButtonNames[n - 1];
    EXPECT_TRUE(button->isEnabled()) << TextWindowButtonNames[n - 1];
    // The caption fits inside the button's raised edge, the tall ones' nine lines too.
    const QRect inside = button->rect().adjusted(2, 2, -2, -2);
    EXPECT_TRUE(inside.contains(
        button->fontMetrics().boundingRect(inside, Qt::AlignCenter, button->text())))
        << TextWindowButtonNames[n - 1];
  }
  auto *banner = Find<platform::MultiLineTextBox>(*window, "banner");
  EXPECT_EQ(banner->Text(), BannerText());
  EXPECT_TRUE(banner->isReadOnly());
  test::ExpectLinesShowWhole(*banner);
  EXPECT_EQ(Box("input")->Text(), InputPlaceholder);
  EXPECT_FALSE(Box("input")->isReadOnly());
  EXPECT_EQ(Output(), OutputPlaceholder);
  EXPECT_TRUE(Box("output")->isReadOnly());
  // One tick each 1000 ms; PoolTimerStirsThePool calls the tick directly instead of waiting.
  EXPECT_EQ(window->PoolTimer().Interval(), 1000);
}

TEST_F(TextWindowTest, TheDecorationIsTheUprightTallPicture) {
  // The pictures are copied from the build's sys folder into the temporary program folder, then
  // Open builds a new window so the picture is read from that copy.
  const std::filesystem::path sys = program.path() / "sys";
  std::filesystem::create_directories(sys);
  for (const char *name : {"decoration.png", "decoration-tall.png"})
    std::filesystem::copy_file(std::filesystem::path(QUILMET_SYS_DIR) / name, sys / name);
  Open();
  test::ExpectTallPictureShown(
      *Find<QLabel>(*window, "picture"),
      QImage(QString::fromStdString((sys / "decoration-tall.png").string())));
}

TEST_F(TextWindowTest, NothingShowsSelectedWhenTheWindowOpensAndTheBannerSelectsOnAClick) {
  window->activateWindow();
  // Waiting for activation before the checks makes the focus and selection states final.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  EXPECT_TRUE(Button(1)->hasFocus());
  for (const char *name : {"input", "output"})
    EXPECT_FALSE(Box(name)->textCursor().hasSelection()) << name;
  auto *banner = Find<platform::MultiLineTextBox>(*window, "banner");
  EXPECT_FALSE(banner->textCursor().hasSelection());
  // A click at (10, 5) falls inside the banner's first line; selectedText counts each line break
  // as one character, so its length is compared with the display form rather than the stored text
  // with its "\r\n" pairs.
  QTest::mouseClick(banner->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_EQ(banner->textCursor().selectedText().size(),
            platform::ToDisplayText(BannerText()).size());
}

TEST_F(TextWindowTest, EncryptThenDecryptGivesTheTextBack) {
  const struct {
    const char *name;
    std::string text;
    std::string decrypted;
  } cases[] = {
      {"Chinese and Latin", "你好，世界！\r\nHello 第二行", "你好，世界！\r\nHello 第二行"},
      {"line breaks only", "\r\n\r\n", "\r\n\r\n"},
      {"trailing blanks dropped, leading blanks and line breaks kept", "  前导\r\n  ",
       "  前导\r\n"},
      {"the placeholder", InputPlaceholder, InputPlaceholder},
      {"one Latin letter", "x", "x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string armour = Encrypt(c.text, alice);
    EXPECT_EQ(Messages(), std::vector<std::string>{Ok});
    ASSERT_TRUE(armour.starts_with(CipherHeader + "\r\n\r\n\r\n")) << armour;
    // The body has as many bytes as the text's code-page form: no filler, no check value.
    const std::size_t bodyStart = armour.find("\r\n\r\n", armour.find("T_X_T_B_E_G_I_N")) + 4;
    const std::size_t bodyDigits = armour.find("\r\n", bodyStart) - bodyStart;
    EXPECT_EQ(bodyDigits, 2 * platform::ToAnsiBytes(c.decrypted).size());

    EXPECT_EQ(Run(2, armour, {alice}, {"alice-pw"}), PlainHeader + c.decrypted);
    EXPECT_EQ(Messages(), std::vector<std::string>{Ok});
  }
  // Run reset the dialogs before each step, so Shown() now holds only the last decrypt's boxes,
  // and its first one is the decrypt's key dialog.
  const ShownBox &keyDialog = dialogs.Shown().at(0);
  EXPECT_EQ(keyDialog.file.DialogTitle, "请选择您的密钥");
  EXPECT_EQ(keyDialog.file.Filter, "*.KEY|*.KEY");
  // The initial folder is the program folder's KEY subfolder, written with a trailing separator.
  EXPECT_EQ(keyDialog.file.InitDir, program / "KEY/");
  EXPECT_EQ(keyDialog.file.FileName, "");
  // Encrypt's own key dialog needs a run of its own: its file dialog comes first and its OK box
  // second.
  Reset();
  Encrypt("x", alice);
  EXPECT_EQ(dialogs.Shown().at(0).file.DialogTitle, "请选择接收方的密钥");
  EXPECT_EQ(dialogs.Shown().at(1).title, "Quilmet");
  EXPECT_EQ(dialogs.Shown().at(1).icon, platform::BoxIcon::None);
}

// Shift+Enter breaks a line as Enter does; the code page has no line separator.
TEST_F(TextWindowTest, ALineBrokenWithShiftEnterComesBackAsALineBreak) {
  platform::LongTextBox *input = Box("input");
  // The placeholder is cleared before typing, so only the typed lines are encrypted.
  input->SetText("");
  QTest::keyClicks(input, QStringLiteral("line1"));
  QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(input, QStringLiteral("line2"));
  Reset();
  dialogs.Answer(alice);
  // The button is clicked directly because Run would call Input and overwrite the typed text.
  Press(1);
  const std::string armour = Output();
  ASSERT_TRUE(armour.starts_with(CipherHeader)) << armour;
  EXPECT_EQ(Run(2, armour, {alice}, {"alice-pw"}), PlainHeader + "line1\r\nline2");
}

TEST_F(TextWindowTest, EncryptFailuresLeaveTheOutputAsItWas) {
  Bytes damaged = test::ReadFile(alice);
  // One bit flipped at offset 30000; the key's length is unchanged.
  damaged[30000] ^= 1;
  Bytes whole = test::ReadFile(alice);
  const std::string exact = Put("other/exact.KEY", whole);
  // Dropping the last byte of an exact copy makes the short key 65,535 bytes, one less than the
  // intact file.
  whole.pop_back();
  const std::string shortKey = Put("other/short.KEY", whole);
  const std::string missing = program / "KEY/missing.KEY";
  const struct {
    const char *name;
    std::string text;
    std::vector<std::string> answers;
    std::vector<std::string> messages;
  } cases[] = {
      {"blanks only", "   ", {}, {"无实际内容的文本无法加密！"}},
      {"dialog closed", "text", {""}, {}},
      {"key of 65,535 bytes", "text", {shortKey}, {"接收方的密钥损坏！"}},
      {"table does not match the fingerprint",
       "text",
       {Put("other/damaged.KEY", damaged)},
       {"接收方的密钥损坏！"}},
      {"typed name of a missing file",
       "text",
       {missing},
       {"无法读取文件：" + missing + "\r\n文件不存在"}},
      {"a folder",
       "text",
       {program / "KEY"},
       {"无法读取文件：" + (program / "KEY") + "\r\n这是一个文件夹"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Putting "earlier" in the output before each run shows whether a failure wrote anything
    // there.
    Box("output")->SetText("earlier");
    Run(1, c.text, c.answers);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Output(), "earlier");
  }
  // A key file of exactly 65,536 bytes is a key.
  EXPECT_TRUE(Encrypt("text", exact).starts_with(CipherHeader));
}

TEST_F(TextWindowTest, DecryptFailuresLeaveTheOutputAsItWas) {
  const std::string armour = Encrypt("秘密", alice);
  const std::string oddBody = [&] {
    std::string a = armour;
    // rfind finds the blank line that ends the body, so end - 1 is the body's last digit, leaving
    // an odd count of digits.
    const std::size_t end = a.rfind("\r\n\r\n");
    return a.erase(end - 1, 1); // the body's last digit
  }();
  // Only the length matters here: one byte short of a key file.
  const std::string shortKey = Put("other/short.KEY", Bytes(65535));
  const std::string missing = program / "KEY/gone.KEY";
  const struct {
    const char *name;
    std::string text;
    std::vector<std::string> answers;
    std::vector<std::string> passwords;
    std::vector<std::string> messages;
  } cases[] = {
      {"odd body: refused before any dialog", oddBody, {}, {}, {"密文格式错误，无法识别！"}},
      {"placeholder", InputPlaceholder, {}, {}, {"密文格式错误，无法识别！"}},
      {"dialog closed", armour, {""}, {}, {}},
      {"key of 65,535 bytes", armour, {shortKey}, {}, {"您的密钥损坏！"}},
      {"empty password", armour, {alice}, {""}, {"请输入密钥保护口令（必选项，不得为空）"}},
      {"wrong password", armour, {alice}, {"bob-pw"}, {"您的密钥损坏，或者口令错误！"}},
      {"typed name of a missing file",
       armour,
       {missing},
       {},
       {"无法读取文件：" + missing + "\r\n文件不存在"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Box("output")->SetText("earlier");
    Run(2, c.text, c.answers, c.passwords);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Output(), "earlier");
  }
  // Another key with its right password: not detected, some text comes out with "OK".
  const std::string other = Run(2, armour, {bob}, {"bob-pw"});
  EXPECT_EQ(Messages(), std::vector<std::string>{Ok});
  EXPECT_TRUE(other.starts_with(PlainHeader));
  EXPECT_NE(other, PlainHeader + "秘密");
}

TEST_F(TextWindowTest, SignThenVerifySurvivesCaseBlanksAndLineBreaksButNoOtherChange) {
  const std::string text = "合同第3条：\r\n甲方 pays 100 Yuan.\r\n";
  const std::string armour = Sign(text);
  EXPECT_EQ(Messages(), std::vector<std::string>{Ok});
  ASSERT_TRUE(armour.starts_with(SignatureHeader + "\r\n\r\n\r\n")) << armour;
  // The signed text sits between two blank lines exactly as it was entered.
  EXPECT_NE(armour.find("\r\n\r\n" + text + "\r\n\r\n"), std::string::npos) << "text unchanged";

  const Bytes key = test::ReadFile(alice);
  // The name is followed by 96 blanks; the fingerprint shown is the hex form of the 16 key-file
  // bytes at offsets 10256 to 10271.
  const std::string verified = "签名验证正确！\r\n\r\n签名人名称：  张三" + std::string(96, ' ') +
                               "\r\n\r\n签名密钥指纹：  " +
                               test::ToHex(Bytes(key.begin() + 10256, key.begin() + 10272));
  // Replaces only the first place where what occurs, so each case changes one spot in the armour.
  auto changed = [&](const std::string &what, const std::string &with) {
    std::string copy = armour;
    return copy.replace(copy.find(what), what.size(), with);
  };
  const struct {
    const char *name;
    std::string pasted;
    bool holds;
  } cases[] = {
      {"unchanged", armour, true},
      {"copied without its header", armour.substr(SignatureHeader.size()), true},
      {"letter case changed", changed("pays 100 Yuan", "PAYS 100 yuan"), true},
      {"blanks and full-width blanks", changed("甲方 pays", "甲　方pays  "), true},
      {"line breaks added and removed", changed("：\r\n甲方", "：甲\r\n方"), true},
      {"a character changed", changed("100", "900"), false},
      {"a character added", changed("Yuan.", "Yuan.."), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Verify asks only for the signer's key file and no password, so no passwords are queued.
    const std::string output = Run(4, c.pasted, {alice});
    EXPECT_EQ(Messages(), std::vector<std::string>{c.holds ? Ok : VerificationFailed});
    EXPECT_EQ(output, c.holds ? verified : VerificationFailed);
  }
  // After the loop, Shown() holds the last case's boxes; its first is the key dialog.
  EXPECT_EQ(dialogs.Shown().at(0).file.DialogTitle, "请选择签名人的密钥");

  // Another intact key: the signature fails, the key is not blamed.
  EXPECT_EQ(Run(4, armour, {bob}), VerificationFailed);
  EXPECT_EQ(Messages(), std::vector<std::string>{VerificationFailed});
}

TEST_F(TextWindowTest, SignAndVerifyFailures) {
  const std::string armour = Sign("签名的文字");
  const std::string shortKey = Put("other/short.KEY", Bytes(65535));
  Bytes damaged = test::ReadFile(alice);
  damaged[40000] ^= 4;
  const std::string damagedKey = Put("other/damaged.KEY", damaged);
  // The last blank line ends the signature digits: digits95 drops the final digit and digits97
  // appends a '0' before that blank line.
  const std::size_t signatureEnd = armour.rfind("\r\n\r\n");
  const std::string digits95 = armour.substr(0, signatureEnd - 1) + armour.substr(signatureEnd);
  const std::string digits97 = armour.substr(0, signatureEnd) + '0' + armour.substr(signatureEnd);
  std::string noTextLine = armour;
  // Removes the seven characters of the marker, so the armour can't be read and the refusal comes
  // before any key dialog.
  noTextLine.erase(noTextLine.find("-T_X_T-"), 7);
  const std::string unreadable = "签名格式错误，无法识别！";

  const struct {
    const char *name;
    int button;
    std::string text;
    std::vector<std::string> answers;
    std::vector<std::string> passwords;
    std::vector<std::string> messages;
  } cases[] = {
      {"sign: blanks and line breaks only",
       3,
       " \r\n　\r\n ",
       {},
       {},
       {"无实际内容的文本无法签名！"}},
      {"sign: dialog closed", 3, "text", {""}, {}, {}},
      {"sign: key of 65,535 bytes", 3, "text", {shortKey}, {}, {"您的密钥损坏！"}},
      {"sign: empty password",
       3,
       "text",
       {alice},
       {""},
       {"请输入密钥保护口令（必选项，不得为空）"}},
      {"sign: wrong password", 3, "text", {alice}, {"x"}, {"您的密钥损坏，或者口令错误！"}},
      {"verify: text line missing, before any dialog", 4, noTextLine, {}, {}, {unreadable}},
      {"verify: signature of 95 digits, after the key", 4, digits95, {alice}, {}, {unreadable}},
      {"verify: signature of 97 digits, after the key", 4, digits97, {alice}, {}, {unreadable}},
      {"verify: dialog closed", 4, armour, {""}, {}, {}},
      {"verify: key of 65,535 bytes", 4, armour, {shortKey}, {}, {"签名人的密钥损坏！"}},
      {"verify: table does not match the fingerprint",
       4,
       armour,
       {damagedKey},
       {},
       {"签名人的密钥损坏！"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Box("output")->SetText("earlier");
    Run(c.button, c.text, c.answers, c.passwords);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Output(), "earlier");
  }
}

TEST_F(TextWindowTest, PasteAndCopyGoThroughTheClipboard) {
  QClipboard *clipboard = QApplication::clipboard();
  // Paste turns the clipboard's "\n" into the box's "\r\n".
  clipboard->setText(QStringLiteral("粘贴的\n文字"));
  Press(5);
  EXPECT_EQ(Box("input")->Text(), "粘贴的\r\n文字");
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  clipboard->setImage(picture);
  Press(5);
  // A clipboard holding only a picture, or nothing, empties the input box rather than leaving its
  // old text.
  EXPECT_EQ(Box("input")->Text(), "") << "a picture is no text";
  clipboard->clear();
  Input("old");
  Press(5);
  EXPECT_EQ(Box("input")->Text(), "");

  // The placeholder goes as it is; platform line breaks on the clipboard.
  Press(6);
  // The copy goes in display form, so the placeholder's "\r\n" pairs arrive as "\n".
  EXPECT_EQ(clipboard->text(), platform::ToDisplayText(OutputPlaceholder));

  // An armour goes without its header and comes back through paste.
  const std::string armour = Encrypt("剪贴板", alice);
  Press(6);
  // The copied armour starts with the header's three line breaks, now single "\n", then the marker
  // line.
  EXPECT_TRUE(clipboard->text().startsWith(
      QStringLiteral("\n\n\n-----------------------T_X_T_Q_C_0_1-----------------------\n")));
  Input("");
  Press(5);
  // Pasting back gives the armour without its header, in "\r\n" form, and decrypt accepts it as it
  // is.
  EXPECT_EQ(Box("input")->Text(), armour.substr(CipherHeader.size()));
  Reset();
  dialogs.Answer(alice);
  passwords.push_back("alice-pw");
  // Clicked directly so the pasted text, not a fresh Input, is decrypted.
  Press(2);
  EXPECT_EQ(Output(), PlainHeader + "剪贴板");
}

TEST_F(TextWindowTest, ClicksWhileAnOperationRunsStartNothingButPasteWorks) {
  QApplication::clipboard()->setText(QStringLiteral("pasted meanwhile"));
  int boxesWhileRunning = 0;
  // Runs while the encrypt's key dialog is open, so the operation is still in progress. Clicks on
  // buttons 1 to 4 must show no new box, paste must still fill the input, and the close request
  // must not destroy the window.
  dialogs.WhileShown([&](const ShownBox &box) {
    if (box.kind != ShownBox::Kind::FileOpen)
      return;
    const std::size_t before = dialogs.Shown().size();
    for (int n = 1; n <= 4; ++n)
      Press(n);
    boxesWhileRunning = static_cast<int>(dialogs.Shown().size() - before);
    Press(5);
    window->close();
  });
  Input("text");
  dialogs.Answer(alice);
  Press(1);
  // Clearing the hook keeps it from firing in the Run at the end of this test.
  dialogs.WhileShown({});
  EXPECT_EQ(boxesWhileRunning, 0) << "no second operation began";
  EXPECT_EQ(Messages(), std::vector<std::string>{Ok});
  EXPECT_TRUE(Output().starts_with(CipherHeader));
  EXPECT_EQ(Box("input")->Text(), "pasted meanwhile");
  // The window still exists and mainWindowShown is 0, so the close requested during the operation
  // has not gone through.
  EXPECT_TRUE(window) << "the close waits until the operation has ended";
  EXPECT_EQ(mainWindowShown, 0);

  // Afterwards every button works again.
  EXPECT_EQ(Run(2, Output(), {alice}, {"alice-pw"}), PlainHeader + "text");
}

// The cursor shapes that the application shows over its windows whenever events run, from the
// watch's making to its end: a busy window lets them run as it begins to work.
class CursorWatch {
public:
  CursorWatch() {
    // A zero-interval timer fires each time the event loop has nothing else to do, so shapes_
    // samples the cursor on every pass, Arrow when there is no override. It only sees moments when
    // events run, which is why a busy operation must let events run for SawBusy to be true.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const QCursor *cursor = QApplication::overrideCursor();
      shapes_.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
    });
    timer_.start(0);
  }
  bool SawBusy() const {
    return std::find(shapes_.begin(), shapes_.end(), Qt::BusyCursor) != shapes_.end();
  }

private:
  // Destroying the watch destroys its timer and ends the sampling.
  QTimer timer_;
  std::vector<Qt::CursorShape> shapes_;
};

TEST_F(TextWindowTest, ALongArmourCopiedAndPastedStaysWholeWhileTheWindowShowsItselfBusy) {
  std::string text;
  // The loop stops once the text reaches 90,000 UTF-8 bytes.
  while (text.size() < 90000)
    text += "长文本的一行 with Latin words, ";
  text += "end";
  const std::string armour = Encrypt(text, alice);
  // Copy first, then paste: the clipboard holds the armour after copy, and paste into the emptied
  // box brings it back.
  for (const int button : {6, 5}) {
    SCOPED_TRACE(button == 6 ? "copy" : "paste");
    Input("");
    const CursorWatch watch;
    Press(button);
    EXPECT_TRUE(watch.SawBusy());
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "ready again";
  // The hex line of 180,000 digits lies in pieces, and reads back as one line.
  EXPECT_GT(Box("input")->document()->blockCount(), 20);
  // EXPECT_TRUE keeps a failure from printing both very long strings.
  EXPECT_TRUE(Box("input")->Text() == armour.substr(CipherHeader.size()));
  EXPECT_TRUE(Run(2, Box("input")->Text(), {alice}, {"alice-pw"}) == PlainHeader + text);
}

TEST_F(TextWindowTest, OperationsShowTheWindowBusyWhileTheyWorkAndReadyWhileTheyAsk) {
  std::vector<bool> readyWhenShown;
  const std::string cipher = Encrypt("文字", alice);
  const std::string signature = Sign("文字");
  const struct {
    const char *name;
    int button;
    std::string text;
    std::vector<std::string> answers, passwords;
  } cases[] = {
      {"encrypt", 1, "文字", {alice}, {}},
      {"decrypt", 2, cipher, {alice}, {"alice-pw"}},
      {"sign", 3, "文字", {alice}, {"alice-pw"}},
      {"verify", 4, signature, {alice}, {}},
      {"refused before any dialog", 1, "   ", {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Set after Reset, on the fresh ScriptedDialogs, and called for every box or dialog shown
    // while the operation runs.
    dialogs.WhileShown([&](const ShownBox &) {
      readyWhenShown.push_back(QApplication::overrideCursor() == nullptr);
    });
    readyWhenShown.clear();
    readyWhenAsked.clear();
    Input(c.text);
    for (const std::string &answer : c.answers)
      dialogs.Answer(answer);
    passwords.assign(c.passwords.begin(), c.passwords.end());
    {
      const CursorWatch watch;
      Press(c.button);
      EXPECT_TRUE(watch.SawBusy());
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "ready again";
    // One entry for each box shown, and none of them was shown under the busy cursor.
    EXPECT_EQ(readyWhenShown.size(), dialogs.Shown().size());
    EXPECT_EQ(std::count(readyWhenShown.begin(), readyWhenShown.end(), false), 0)
        << "busy while a dialog or box was open";
    // Each scripted password was asked for once, always with the window ready; cases without
    // passwords expect no prompt.
    EXPECT_EQ(readyWhenAsked, std::vector<bool>(c.passwords.size(), true));
  }
}

TEST_F(TextWindowTest, AnEngineErrorIsToldAndTheWindowStaysUsable) {
  Box("output")->SetText("earlier");
  // A moved-from optional still holds a value, so reset is needed to leave the engine slot empty.
  std::optional<platform::ComponentObject> engine = std::move(Shared().EngineObject);
  Shared().EngineObject.reset();
  Input("text");
  Press(1);
  ASSERT_EQ(Messages().size(), 1u);
  // A fixed text rather than the exception's own message.
  EXPECT_EQ(Messages()[0], "操作失败") << "no exception's own text";
  EXPECT_EQ(dialogs.Shown()[0].title, "Quilmet");
  EXPECT_EQ(Output(), "earlier");
  // The engine is put back, and an encrypt afterwards works.
  Shared().EngineObject = std::move(engine);
  EXPECT_TRUE(Encrypt("text", alice).starts_with(CipherHeader));
}

TEST_F(TextWindowTest, PoolTimerStirsThePool) {
  const Bytes before = Shared().EntropyPool;
  window->PoolTimerTick();
  EXPECT_NE(Shared().EntropyPool, before);
}

TEST_F(TextWindowTest, FailedSelfTestDisablesTheSixButtonsAndLeavesTheTexts) {
  // Reset and Open follow so that the only box recorded is the one the new window's self-test
  // shows.
  Shared().EngineObject = keys::test::CreateEngine(false); // no tables: the self-test fails
  Reset();
  Open();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text,
            "Quilcrypt.dll与RND文件版本不匹配，Quilmet启动失败，请重新下载大包文件！");
  EXPECT_EQ(dialogs.Shown()[0].title, "Quilmet");
  EXPECT_EQ(dialogs.Shown()[0].icon, platform::BoxIcon::None);
  for (int n = 1; n <= 6; ++n)
    EXPECT_FALSE(Button(n)->isEnabled()) << TextWindowButtonNames[n - 1];
  EXPECT_EQ(Box("input")->Text(), InputPlaceholder);
  EXPECT_EQ(Output(), OutputPlaceholder);
  EXPECT_EQ(Find<platform::MultiLineTextBox>(*window, "banner")->Text(), BannerText());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quilmet——文本专用       征求意见版"));
  // No selection in the input box shows that focus did not move into it when the buttons were
  // disabled.
  EXPECT_FALSE(Box("input")->textCursor().hasSelection()) << "the focus went to no box";
  QApplication::clipboard()->setText(QStringLiteral("x"));
  // The clipboard holds text, yet the input still holds its placeholder: paste is disabled as
  // well.
  Press(5);
  EXPECT_EQ(Box("input")->Text(), InputPlaceholder) << "paste is disabled too";
  // Closing still runs the second hook, so the main window is shown once.
  window->close();
  EXPECT_EQ(mainWindowShown, 1);
}

TEST_F(TextWindowTest, TextWindowButtonOpensTheTextWindowInPlaceOfTheMainWindow) {
  int stirs = 0;
  QWidget *promptOwner = nullptr;
  // The second link counts stirs and the third records the owner of a password prompt.
  auto mainWindow = std::make_unique<MainWindow>(
      dialogs,
      MainWindowLinks{{}, [&] { ++stirs; }, [&](QWidget &owner) { promptOwner = &owner; }});
  MainWindow &main = *mainWindow;
  main.CentreAndShow();
  // Starting at ReportHeight with commands disabled shows that the click restores NormalHeight and
  // enables all eight buttons.
  main.SetWindowHeight(ReportHeight);
  main.DisableCommands();
  Find<QPushButton>(main, "textWindow")->setEnabled(true);
  Find<QPushButton>(main, "textWindow")->click();
  EXPECT_EQ(stirs, 1);
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(main.height(),
            platform::TwipsToPixelsY(main, NormalHeight - platform::FrameHeightTwips));
  for (int n = 1; n <= 8; ++n)
    EXPECT_TRUE(Find<QPushButton>(main, MainWindowButtonNames[n - 1])->isEnabled());
  QPointer<TextWindow> opened = OpenedTextWindow();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->isVisible());
  EXPECT_EQ(Find<platform::LongTextBox>(*opened, "output")->Text(), OutputPlaceholder);
  // The password prompt that the text window asks for is its own.
  opened->ShowPasswordPrompt();
  EXPECT_EQ(promptOwner, opened.data());

  opened->close();
  EXPECT_TRUE(main.isVisible());
  // Processing deferred deletions runs the closed window's deleteLater, after which the QPointer
  // becomes null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(opened) << "closed: nothing kept for the next opening";

  // A text window still open goes with the main window.
  Find<QPushButton>(main, "textWindow")->click();
  opened = OpenedTextWindow();
  ASSERT_TRUE(opened);
  // Destroying the main window also destroys the text window still open from it, so the QPointer
  // becomes null.
  mainWindow.reset();
  EXPECT_FALSE(opened);
}

// The path with Qt's own dialogs: the main window hidden behind the text window, a
// verification of a changed text fails, and the user closes the box. The program goes on: the
// text window stays open with its text, and the box belonged to it.
TEST_F(TextWindowTest, ClosingABoxOverTheTextWindowDoesNotEndTheProgram) {
  const std::string armour = Sign("你好，世界");
  // Replaces the first occurrence of 世界, so the text has a change that verification must detect.
  const std::string changed = armour.substr(0, armour.find("世界")) + "天下" +
                              armour.substr(armour.find("世界") + std::string("世界").size());
  // The fixture's window goes first, and the loop below confirms no visible window remains that
  // could keep the program running on its own.
  delete window.data();
  for (QWidget *other : QApplication::topLevelWidgets())
    ASSERT_FALSE(other->isVisible()) << "another window would keep the program running";

  platform::QtDialogs qtDialogs;
  MainWindow main(qtDialogs,
                  {{}, {}, [](QWidget &) { ADD_FAILURE() << "no password is asked"; }, {}});
  main.CentreAndShow();
  QPointer<TextWindow> opened;
  QWidget *fileDialogOwner = nullptr;
  QString boxText;
  QWidget *boxOwner = nullptr;
  // The file dialog's handler records its owner, selects the first key and registers the handler
  // for the message box that comes next before accepting.
  test::WhenModalShown([&](QWidget &modal) {
    auto *dialog = qobject_cast<QFileDialog *>(&modal);
    ASSERT_NE(dialog, nullptr);
    fileDialogOwner = dialog->parentWidget();
    dialog->selectFile(QString::fromStdString(alice));
    test::WhenModalShown([&](QWidget &box) {
      auto *message = qobject_cast<QMessageBox *>(&box);
      ASSERT_NE(message, nullptr);
      boxText = message->text();
      boxOwner = message->parentWidget();
      message->button(QMessageBox::Ok)->click();
    });
    // QFileDialog::accept is protected, so it is called through QDialog's public accept; virtual
    // dispatch still runs QFileDialog's version.
    static_cast<QDialog *>(dialog)->accept();
  });
  EXPECT_TRUE(StillRunsAfter([&] {
    Find<QPushButton>(main, "textWindow")->click();
    opened = OpenedTextWindow();
    ASSERT_TRUE(opened);
    Find<platform::LongTextBox>(*opened, "input")->SetText(changed);
    Find<QPushButton>(*opened, "textVerify")->click();
  })) << "the program ended";
  EXPECT_EQ(boxText, platform::ToDisplayText(VerificationFailed));
  ASSERT_TRUE(opened);
  EXPECT_EQ(fileDialogOwner, opened.data());
  EXPECT_EQ(boxOwner, opened.data());
  EXPECT_TRUE(opened->isVisible());
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(Find<platform::LongTextBox>(*opened, "input")->Text(), changed);
  EXPECT_EQ(Find<platform::LongTextBox>(*opened, "output")->Text(), VerificationFailed);
}

// The text window counts as an open window of the program, though the main window that opened
// it is hidden: any other window that closes meanwhile (here a box that nobody owns) does not end
// the program.
TEST_F(TextWindowTest, TheOpenTextWindowKeepsTheProgramRunning) {
  delete window.data();
  // Default links: nothing in this test asks for a password or a stir.
  MainWindow main(dialogs, {});
  main.CentreAndShow();
  Find<QPushButton>(main, "textWindow")->click();
  QPointer<TextWindow> opened = OpenedTextWindow();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(StillRunsAfter([] {
    // The box has no parent, so when it closes, Qt's quit-on-last-window-closed can only be held
    // off by the visible text window.
    QMessageBox stray(QMessageBox::NoIcon, QStringLiteral("Quilmet"), QStringLiteral("x"),
                      QMessageBox::Ok);
    test::WhenModalShown(
        [](QWidget &box) { qobject_cast<QMessageBox *>(&box)->button(QMessageBox::Ok)->click(); });
    stray.exec();
  })) << "the program ended";
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->isVisible());
}

} // namespace
} // namespace quil::windows
