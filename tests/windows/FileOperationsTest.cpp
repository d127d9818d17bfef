// The six file operations driven through the main window's buttons, with scripted dialogs, on a
// temporary program folder holding test keys.
#include "FileOperations.h"
#include "Controls.h"
#include "Failures.h"
#include "FileStream.h"
#include "Files.h"
#include "KeyReport.h"
#include "KeySearch.h"
#include "KeysTestSupport.h"
#include "MainWindow.h"
#include "MainWindowLogic.h"
#include "Md5.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "Twips.h"
#include "Window.h"
#include "WindowTestSupport.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace quil::windows {
namespace {

namespace fs = std::filesystem;
using keys::Bytes;
using keys::Shared;
using test::Find;
using test::ShownBox;

const std::string Stamp = "2014-6-14 12-00-00"; // the fixed clock, default date-time text
const std::string Done = "文件加密完成";

Bytes Pattern(std::size_t n, std::uint8_t salt) {
  Bytes data(n);
  for (std::size_t i = 0; i < n; ++i)
    data[i] = static_cast<std::uint8_t>(i * 11 + salt + (i >> 9));
  return data;
}

class FileOperationsTest : public keys::test::KeysTest {
protected:
  FileOperationsTest()
      : window(dialogs, {[] {
                           return BlockProgress{Shared().BlocksDone, Shared().BlocksTotal};
                         },
                         {},
                         [this](QWidget &owner) {
                           EXPECT_EQ(&owner, &window) << "the prompt's owner";
                           Shared().EnteredPassword = Next(passwords, "password");
                         },
                         [this] { Shared().ChosenKeyPath = Next(chosenKeys, "key chooser"); }}) {}

  void SetUp() override {
    KeysTest::SetUp();
    fs::create_directories(program.path() / "KEY");
    alice = Put("KEY/张三.key", MakeKey(1, "alice-pw"));
    folder = program / "docs";
    fs::create_directories(folder);
  }

  // The next scripted answer of the password prompt or key chooser; "" plays the close box. The
  // next action of whilePrompted runs while the prompt is open.
  std::string Next(std::deque<std::string> &queue, const char *what) {
    ++promptsShown;
    if (!whilePrompted.empty()) {
      whilePrompted.front()();
      whilePrompted.pop_front();
    }
    if (queue.empty()) {
      ADD_FAILURE() << "no scripted answer for the " << what;
      return {};
    }
    std::string answer = queue.front();
    queue.pop_front();
    return answer;
  }

  QPushButton *Button(int n) { return Find<QPushButton>(window, MainWindowButtonNames[n - 1]); }
  void Press(int n) { Button(n)->click(); }
  // Presses button n with what the user will answer: the file dialogs in order, the key chooser,
  // the password prompt.
  void PressWith(int n, const std::vector<std::string> &answers,
                 const std::vector<std::string> &keys, const std::vector<std::string> &entered) {
    for (const std::string &answer : answers)
      dialogs.Answer(answer);
    chosenKeys.assign(keys.begin(), keys.end());
    passwords.assign(entered.begin(), entered.end());
    Press(n);
  }
  std::string Doc(const std::string &name) { return folder + "/" + name; }
  std::string Write(const std::string &name, const Bytes &bytes) {
    test::WriteFile(Doc(name), bytes);
    return Doc(name);
  }
  std::set<std::string> FilesInFolder() {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }
  std::vector<std::string> Messages() { return dialogs.MessageTexts(); }

  // Encrypts path for key with the file dialog and the key chooser; returns the written file.
  std::string Encrypt(const std::string &path, const std::string &key) {
    dialogs.Answer(path);
    chosenKeys.push_back(key);
    Press(1);
    return path + ".qc";
  }

  // Signs path with alice's key through file sign; returns the signature file.
  std::string Sign(const std::string &path) {
    dialogs.Answer(path).Answer(alice);
    passwords.push_back("alice-pw");
    Press(3);
    return path + ".qs";
  }

  // Encrypts path for alice and signs it with her key through encrypt and sign; returns the
  // joined file.
  std::string EncryptAndSign(const std::string &path) {
    dialogs.Answer(path).Answer(alice);
    chosenKeys.push_back(alice);
    passwords.push_back("alice-pw");
    Press(5);
    return path + ".sc";
  }

  // Every way out leaves the window as it was: buttons enabled, banner back, bar empty.
  void ExpectIdle() {
    for (int n = 1; n <= 8; ++n)
      EXPECT_TRUE(Button(n)->isEnabled()) << MainWindowButtonNames[n - 1];
    EXPECT_FALSE(Find<QFrame>(window, "progressFrame")->isVisibleTo(&window));
    EXPECT_TRUE(Find<QTextEdit>(window, "banner")->isVisibleTo(&window));
    EXPECT_EQ(window.ProgressWidth(), 0);
    EXPECT_EQ(window.ProgressTimer().Interval(), 0);
    EXPECT_EQ(Shared().BlocksDone, 0);
    EXPECT_EQ(Shared().BlocksTotal, 0);
    EXPECT_EQ(dialogs.PendingAnswers(), 0u) << "every scripted answer was asked for";
    EXPECT_TRUE(passwords.empty());
    EXPECT_TRUE(chosenKeys.empty());
  }

  test::ScriptedDialogs dialogs;
  std::deque<std::string> passwords;
  std::deque<std::string> chosenKeys;
  std::deque<std::function<void()>> whilePrompted;
  int promptsShown = 0;
  MainWindow window;
  std::string alice;
  std::string folder;
};

TEST_F(FileOperationsTest, EncryptThenDecryptGivesThePlaintextBack) {
  for (const std::size_t n :
       {std::size_t{1}, std::size_t{256}, std::size_t{257}, std::size_t{70'001}}) {
    SCOPED_TRACE(n);
    const Bytes plain = Pattern(n, static_cast<std::uint8_t>(n));
    const std::string input = Write("data.bin", plain);
    const std::string encrypted = Encrypt(input, alice);
    EXPECT_EQ(Messages(), std::vector<std::string>{Done});
    const Bytes file = test::ReadFile(encrypted);
    ASSERT_EQ(file.size(), n + 332);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 10), "QTK 01 cry");
    EXPECT_EQ(file[10], 1);
    EXPECT_EQ(file[11], 1);
    const Bytes key = test::ReadFile(alice);
    EXPECT_TRUE(std::equal(file.begin() + 300, file.begin() + 316, key.begin() + 10256));
    const platform::Md5Digest md5 = platform::Md5(plain);
    EXPECT_TRUE(std::equal(md5.begin(), md5.end(), file.begin() + 316));
    ExpectIdle();

    fs::remove(input);
    dialogs.Answer(encrypted);
    passwords.push_back("alice-pw");
    Press(2); // the key is found by the fingerprint in the file
    EXPECT_EQ(Messages(), (std::vector<std::string>{Done, "文件解密完成"}));
    EXPECT_EQ(test::ReadFile(input), plain);
    ExpectIdle();
    fs::remove(encrypted);
    fs::remove(input);
    dialogs = test::ScriptedDialogs();
  }
}

TEST_F(FileOperationsTest, ProgressBarIsFullWhileTheCompletionMessageShowsThenGone) {
  const std::string input = Write("big.bin", Pattern(40'000, 1));
  dialogs.WhileShown([&](const ShownBox &box) {
    if (box.kind != ShownBox::Kind::Message)
      return;
    EXPECT_EQ(box.title, "Quilmet");
    EXPECT_EQ(box.icon, platform::BoxIcon::None);
    EXPECT_EQ(window.ProgressWidth(), ProgressBarFullWidth);
    EXPECT_TRUE(Find<QFrame>(window, "progressFrame")->isVisibleTo(&window));
    EXPECT_FALSE(Find<QTextEdit>(window, "banner")->isVisibleTo(&window));
    for (int n = 1; n <= 8; ++n)
      EXPECT_FALSE(Button(n)->isEnabled()) << MainWindowButtonNames[n - 1];
  });
  Encrypt(input, alice);
  EXPECT_EQ(Messages(), std::vector<std::string>{Done});
  ExpectIdle();
}

TEST_F(FileOperationsTest, SignThenVerifyShowsTheReportByteForByte) {
  const Bytes plain = Pattern(5000, 9);
  const std::string input = Write("report.doc", plain);
  Sign(input);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件签名完成"});
  const std::string signature = input + ".qs";
  const Bytes file = test::ReadFile(signature);
  ASSERT_EQ(file.size(), 92u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 10), "QTK 01 sig");
  const platform::Md5Digest md5 = platform::Md5(plain);
  EXPECT_TRUE(std::equal(md5.begin(), md5.end(), file.begin() + 12));
  const Bytes key = test::ReadFile(alice);
  EXPECT_TRUE(std::equal(file.begin() + 28, file.begin() + 44, key.begin() + 10256));
  // The signature turns back into the signature block under the signer's table.
  const Bytes table(key.begin() + 26320, key.end());
  const Bytes decoded = keys::PublicTransform(table, Bytes(file.begin() + 44, file.end()));
  Bytes block(md5.begin(), md5.end());
  block.insert(block.end(), key.begin() + 10256, key.begin() + 10272);
  block.resize(47, 0);
  block.push_back(1);
  EXPECT_EQ(decoded, block);
  ExpectIdle();

  dialogs.Answer(signature); // the signed file is found by name, the key by fingerprint
  Press(4);
  EXPECT_EQ(Messages().size(), 1u) << "no box on success";
  const std::string expected = "签名验证结果：\r\n\r\n签名文件：  " + signature +
                               "\r\n\r\n被签名文件：  " + input +
                               "\r\n\r\n签名人名称：  张三\r\n\r\n签名密钥指纹：  " +
                               test::ToHex(Bytes(key.begin() + 10256, key.begin() + 10272)) +
                               "\r\n\r\n签名验证正确！\r\n\r\n--------------------签名密钥的详情---"
                               "-----------------\r\n\r\n" +
                               keys::DescribeKeyFile(alice);
  auto *report = Find<platform::MultiLineTextBox>(window, "report");
  EXPECT_EQ(report->Text(), expected);
  EXPECT_TRUE(report->isVisibleTo(&window));
  EXPECT_GE(window.height(),
            platform::TwipsToPixelsY(window, ReportHeight - platform::FrameHeightTwips));
  ExpectIdle();

  // Any other operation shrinks the window again.
  dialogs.Answer("");
  Press(1);
  EXPECT_EQ(window.height(),
            platform::TwipsToPixelsY(window, NormalHeight - platform::FrameHeightTwips));
}

TEST_F(FileOperationsTest, OutputNamesFollowTheTakenRule) {
  const std::string input = Write("report.doc", Pattern(10, 1));
  // Present but empty: written over.
  Write("report.doc.qc", {});
  Encrypt(input, alice);
  EXPECT_EQ(fs::file_size(input + ".qc"), 342u);
  // Taken: the stamped name, and the existing file untouched.
  Encrypt(input, alice);
  EXPECT_EQ(fs::file_size(Doc("report " + Stamp + " .doc.qc")), 342u);
  // The stamped name taken too (same second): a free variant, nothing replaced.
  Encrypt(input, alice);
  EXPECT_EQ(fs::file_size(Doc("report " + Stamp + " (2) .doc.qc")), 342u);
  EXPECT_EQ(FilesInFolder(),
            (std::set<std::string>{"report.doc", "report.doc.qc", "report " + Stamp + " .doc.qc",
                                   "report " + Stamp + " (2) .doc.qc"}));

  // Decryption's variant: the plaintext's name is taken.
  dialogs.Answer(input + ".qc");
  passwords.push_back("alice-pw");
  Press(2);
  EXPECT_EQ(test::ReadFile(Doc("report " + Stamp + " .doc")), test::ReadFile(input));
  ExpectIdle();
}

TEST_F(FileOperationsTest, EncryptFailuresAndCancellationsWriteNothing) {
  Bytes damaged = test::ReadFile(alice);
  damaged[30000] ^= 1;
  const std::string damagedKey = Put("other/damaged.key", damaged);
  Bytes shortened = test::ReadFile(alice);
  shortened.pop_back();
  const std::string shortKey = Put("other/short.key", shortened);
  struct Case {
    const char *name;
    Bytes content;
    std::string key; // "" plays the chooser's close box
    std::vector<std::string> messages;
  } cases[] = {
      {"empty", {}, "-", {"空文件不能加密！"}},
      {"cancelled", Pattern(10, 1), "", {}},
      {"damaged key", Pattern(10, 1), damagedKey, {"接收方的密钥损坏！"}},
      {"short key", Pattern(10, 1), shortKey, {"接收方的密钥损坏！"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = test::ScriptedDialogs();
    const std::string input = Write("in.txt", c.content);
    dialogs.Answer(input);
    if (c.key != "-")
      chosenKeys.push_back(c.key);
    Press(1);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(FilesInFolder(), std::set<std::string>{"in.txt"});
    ExpectIdle();
  }
}

TEST_F(FileOperationsTest, DecryptFailuresWarningsAndTheirOrder) {
  const std::string bob = Put("other/李四.key", MakeKey(2, "bob-pw"));
  const Bytes plain = Pattern(3000, 4);
  const std::string source = Write("plain.txt", plain);
  const Bytes good = test::ReadFile(Encrypt(source, alice));
  const Bytes forBob = test::ReadFile(Encrypt(Write("forbob.txt", plain), bob));
  const Bytes one = test::ReadFile(Encrypt(Write("one.txt", {42}), alice));
  ASSERT_EQ(one.size(), 333u);
  fs::remove_all(folder);
  fs::create_directories(folder);

  auto altered = [](Bytes bytes, std::size_t at) {
    bytes[at] ^= 0x10;
    return bytes;
  };
  auto zeroFingerprint = [](Bytes bytes) {
    std::fill(bytes.begin() + 300, bytes.begin() + 316, 0);
    return bytes;
  };
  const std::string forced =
      "密钥与密文不匹配！但Quilmet仍将为你进行强制密钥！请自行审核解密的结果！";
  const std::string md5Warning = "密文已经解密，但MD5校验失败，请自行审核解密的结果";
  struct Case {
    const char *name;
    Bytes file;
    std::vector<std::string> answers; // after the input dialog: the key dialog, if any
    std::vector<std::string> passwords;
    std::vector<std::string> messages;
    std::optional<Bytes> output;
  } cases[] = {
      {"332 bytes", Bytes(good.begin(), good.begin() + 332), {}, {}, {"文件错误，无法解密！"}, {}},
      {"333 bytes", one, {}, {"alice-pw"}, {"文件解密完成"}, Bytes{42}},
      {"wrong password", good, {}, {"wrong"}, {"您的密钥损坏，或者口令错误！"}, {}},
      {"no fingerprint, key dialog cancelled", zeroFingerprint(good), {""}, {}, {}, {}},
      {"no fingerprint, short key chosen",
       zeroFingerprint(good),
       {Put("other/short.key", Bytes(100))},
       {},
       {"您的密钥损坏！"},
       {}},
      {"wrong magic, asked after key and password",
       altered(one, 3),
       {},
       {"alice-pw"},
       {"文件错误，无法解密！"},
       {}},
      {"altered digest", altered(good, 320), {}, {"alice-pw"}, {md5Warning, "文件解密完成"}, plain},
      {"made for another key",
       forBob,
       {alice},
       {"alice-pw"},
       {forced, md5Warning, "文件解密完成"},
       std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = test::ScriptedDialogs();
    dialogs.Answer(Write("x.qc", c.file));
    PressWith(2, c.answers, {}, c.passwords);
    EXPECT_EQ(Messages(), c.messages);
    if (std::string(c.name) == "made for another key") {
      EXPECT_EQ(fs::file_size(Doc("x")), c.file.size() - 332) << "written all the same";
    } else if (c.output) {
      EXPECT_EQ(test::ReadFile(Doc("x")), *c.output);
    } else {
      EXPECT_EQ(FilesInFolder(), std::set<std::string>{"x.qc"});
    }
    ExpectIdle();
    fs::remove(Doc("x"));
  }
}

// A file of several deciphering chunks, past the point where the disk is set writing ahead: the
// digest and the write run side by side, yet the output appears whole and only after the digest
// warning, and a failing write leaves nothing.
TEST_F(FileOperationsTest, ALargeFileDecryptsWholeWithItsWarningFirst) {
  const Bytes plain = Pattern((9 << 20) + 123, 7);
  const std::string output = Write("big.bin", plain);
  const Bytes good = test::ReadFile(Encrypt(output, alice));
  fs::remove(output);
  const std::string md5Warning = "密文已经解密，但MD5校验失败，请自行审核解密的结果";
  Bytes altered = good;
  altered[320] ^= 1;
  struct Case {
    const char *name;
    const Bytes &file;
    std::optional<std::uint64_t> writeFault;
    std::vector<std::string> messages;
  } cases[] = {
      {"intact", good, {}, {"文件解密完成"}},
      {"altered digest", altered, {}, {md5Warning, "文件解密完成"}},
      {"the disk fills up", good, 5 << 20, {"无法写入文件：" + output + "\r\n磁盘空间不足"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = test::ScriptedDialogs();
    dialogs.WhileShown([&](const ShownBox &box) {
      if (box.text == md5Warning) {
        EXPECT_FALSE(fs::exists(output)) << "the output appears after the warning";
      }
    });
    const std::string input = Write("big.bin.qc", c.file);
    dialogs.Answer(input);
    passwords.push_back("alice-pw");
    {
      std::optional<quil::test::DiskFullAfter> full;
      if (c.writeFault)
        full.emplace(*c.writeFault);
      Press(2);
    }
    EXPECT_EQ(Messages(), c.messages);
    if (c.writeFault)
      EXPECT_EQ(FilesInFolder(), std::set<std::string>{"big.bin.qc"});
    else
      EXPECT_EQ(test::ReadFile(output), plain);
    ExpectIdle();
    fs::remove(output);
  }
}

TEST_F(FileOperationsTest, AnEmptyPasswordIsTriedAsOneBlank) {
  const std::string blank = Put("KEY/王五.key", MakeKey(3, " "));
  const Bytes plain = Pattern(600, 2);
  const std::string input = Write("p.bin", plain);
  const std::string encrypted = Encrypt(input, blank);
  fs::remove(input);
  dialogs.Answer(encrypted);
  passwords.push_back(""); // the prompt closed without a password
  Press(2);
  EXPECT_EQ(test::ReadFile(input), plain);
}

TEST_F(FileOperationsTest, SignAndVerifyFailures) {
  const Bytes plain = Pattern(700, 8);
  const std::string input = Write("doc.txt", plain);
  const Bytes signature = test::ReadFile(Sign(input));
  fs::remove(input + ".qs");
  const std::string shortKey = Put("other/short.key", Bytes(65535));
  const std::string failed = "签名文件验证失败！\r\n小心他人假冒签名！";

  // Signing.
  struct SignCase {
    const char *name;
    Bytes content;
    std::vector<std::string> answers; // after the input dialog
    std::vector<std::string> passwords;
    std::vector<std::string> messages;
  } signCases[] = {
      {"empty", {}, {}, {}, {"空文件无法签名！"}},
      {"key dialog cancelled", plain, {""}, {}, {}},
      {"short key", plain, {shortKey}, {}, {"您的密钥损坏！"}},
      {"wrong password", plain, {alice}, {""}, {"您的密钥损坏，或者口令错误！"}},
  };
  for (const SignCase &c : signCases) {
    SCOPED_TRACE(c.name);
    dialogs = test::ScriptedDialogs();
    const std::string path = Write("s.txt", c.content);
    dialogs.Answer(path);
    PressWith(3, c.answers, {}, c.passwords);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_FALSE(fs::exists(path + ".qs"));
    ExpectIdle();
    fs::remove(path);
  }

  // Verifying doc.txt.qs against doc.txt.
  auto with = [](Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  Bytes zeroFingerprint = signature;
  std::fill(zeroFingerprint.begin() + 28, zeroFingerprint.begin() + 44, 0);
  struct VerifyCase {
    const char *name;
    Bytes signatureFile;
    Bytes signedFile;
    std::vector<std::string> answers; // after the input dialog
    std::vector<std::string> messages;
    bool report = false;
  } verifyCases[] = {
      {"91 bytes", Bytes(signature.begin(), signature.end() - 1), plain, {}, {"签名文件错误！"}},
      {"93 bytes",
       [&] {
         Bytes b = signature;
         b.push_back(0);
         return b;
       }(),
       plain,
       {},
       {"签名文件错误！"}},
      {"signed file changed", signature, with(plain, 5, 0xEE), {}, {failed}},
      {"signature bytes changed", with(signature, 60, signature[60] ^ 1u), plain, {}, {failed}},
      {"digest copy changed", with(signature, 15, signature[15] ^ 1u), plain, {}, {}, true},
      {"wrong magic, after the digest", with(signature, 0, 'X'), plain, {}, {"签名文件错误！"}},
      {"no fingerprint, key dialog cancelled", zeroFingerprint, plain, {""}, {}},
      {"no fingerprint, short key", zeroFingerprint, plain, {shortKey}, {"签名人的密钥损坏！"}},
      {"no fingerprint, right key chosen", zeroFingerprint, plain, {alice}, {}, true},
  };
  for (const VerifyCase &c : verifyCases) {
    SCOPED_TRACE(c.name);
    dialogs = test::ScriptedDialogs();
    window.SetWindowHeight(NormalHeight);
    Find<platform::MultiLineTextBox>(window, "report")->SetText("old");
    Write("doc.txt", c.signedFile);
    dialogs.Answer(Write("doc.txt.qs", c.signatureFile));
    PressWith(4, c.answers, {}, {});
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Find<platform::MultiLineTextBox>(window, "report")->Text() != "old", c.report);
    ExpectIdle();
  }
}

TEST_F(FileOperationsTest, VerifyAsksForTheSignedFileWhenItsNameIsFree) {
  const Bytes plain = Pattern(100, 3);
  const std::string input = Write("a.txt", plain);
  Sign(input);
  const std::string moved = Write("moved.txt", plain);
  Write("a.txt", {}); // present but empty: not the signed file, and left in place
  dialogs = test::ScriptedDialogs();
  dialogs.Answer(input + ".qs").Answer(moved);
  Press(4);
  EXPECT_EQ(dialogs.Shown().at(1).title, "请选择需要验证签名的原文件");
  EXPECT_EQ(Messages().size(), 0u);
  EXPECT_NE(Find<platform::MultiLineTextBox>(window, "report")->Text().find(moved),
            std::string::npos);
  EXPECT_TRUE(fs::exists(input));
  ExpectIdle();
}

TEST_F(FileOperationsTest, EncryptAndSignThenDecryptAndVerify) {
  const Bytes plain = Pattern(1234, 6);
  const std::string input = Write("report.doc", plain);
  dialogs.Answer(input).Answer(alice); // the input, then file sign's key dialog
  chosenKeys.push_back(alice);
  passwords.push_back("alice-pw");
  // Between and inside the steps the buttons stay disabled; the encryption's full bar is put away
  // before the signing asks for its key.
  dialogs.WhileShown([&](const ShownBox &box) {
    if (box.text == "加密并且签名完成")
      return;
    for (int n = 1; n <= 8; ++n)
      EXPECT_FALSE(Button(n)->isEnabled()) << box.title << " " << MainWindowButtonNames[n - 1];
    if (box.title == "请选择您的密钥") {
      EXPECT_EQ(window.ProgressWidth(), 0);
      EXPECT_FALSE(Find<QFrame>(window, "progressFrame")->isVisibleTo(&window));
    }
  });
  Press(5);
  dialogs.WhileShown({});
  EXPECT_EQ(Messages(), std::vector<std::string>{"加密并且签名完成"});
  EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"report.doc", "report.doc.sc"}));
  const Bytes joined = test::ReadFile(input + ".sc");
  ASSERT_EQ(joined.size(), plain.size() + 424);
  ExpectIdle();

  // The last 92 bytes are what file sign writes for the same plaintext.
  dialogs = test::ScriptedDialogs();
  Sign(input);
  EXPECT_EQ(Bytes(joined.end() - 92, joined.end()), test::ReadFile(input + ".qs"));
  fs::remove(input + ".qs");
  fs::rename(input, Doc("original.doc"));

  dialogs = test::ScriptedDialogs();
  dialogs.Answer(input + ".sc");
  passwords.push_back("alice-pw");
  Press(6);
  EXPECT_EQ(Messages(), std::vector<std::string>{}) << "success is the report";
  EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"original.doc", "report.doc.sc", "report.doc",
                                                    "report.doc.qs"}));
  EXPECT_EQ(test::ReadFile(input), plain);
  const std::string report = Find<platform::MultiLineTextBox>(window, "report")->Text();
  EXPECT_TRUE(report.starts_with("签名验证结果：\r\n\r\n签名文件：  " + input +
                                 ".qs\r\n\r\n被签名文件：  " + input + "\r\n\r\n"))
      << report;
  ExpectIdle();

  // Chain mode is over: file decrypt asks by dialog and says it is done.
  dialogs = test::ScriptedDialogs();
  fs::remove(input);
  dialogs.Answer(Encrypt(Doc("original.doc"), alice));
  passwords.push_back("alice-pw");
  Press(2);
  EXPECT_EQ(Messages(), (std::vector<std::string>{Done, "文件解密完成"}));
  EXPECT_EQ(dialogs.Shown().at(2).title, "请选择需要解密的文件");
}

TEST_F(FileOperationsTest, CombinedOperationsLeaveWhatTheirOutcomeSays) {
  const Bytes plain = Pattern(900, 7);
  const std::string input = Write("f.bin", plain);
  const Bytes joined = test::ReadFile(EncryptAndSign(input));
  fs::remove(input + ".sc");
  Bytes badSignature = joined;
  badSignature[joined.size() - 10] ^= 1;

  struct Case {
    const char *name;
    int button;
    std::optional<Bytes> sc; // for decrypt and verify: the file to open
    std::vector<std::string> answers;
    std::vector<std::string> keys;
    std::vector<std::string> passwords;
    std::vector<std::string> messages;
    std::set<std::string> left;
  } cases[] = {
      {"encrypt and sign: empty input",
       5,
       std::nullopt,
       {"EMPTY"},
       {},
       {},
       {"空文件不能加密！"},
       {"f.bin", "empty"}},
      {"encrypt and sign: recipient not chosen", 5, std::nullopt, {input}, {""}, {}, {}, {"f.bin"}},
      {"encrypt and sign: signer's key not chosen",
       5,
       std::nullopt,
       {input, ""},
       {alice},
       {},
       {},
       {"f.bin"}},
      {"encrypt and sign: wrong password",
       5,
       std::nullopt,
       {input, alice},
       {alice},
       {"x"},
       {"您的密钥损坏，或者口令错误！"},
       {"f.bin"}},
      {"decrypt and verify: 424 bytes",
       6,
       Bytes(joined.begin(), joined.begin() + 424),
       {},
       {},
       {},
       {"密文格式错误，无法识别！"},
       {"f.bin", "g.sc"}},
      {"decrypt and verify: wrong password",
       6,
       joined,
       {},
       {},
       {"x"},
       {"您的密钥损坏，或者口令错误！"},
       {"f.bin", "g.sc"}},
      {"decrypt and verify: signature altered",
       6,
       badSignature,
       {},
       {},
       {"alice-pw"},
       {"签名文件验证失败！\r\n小心他人假冒签名！"},
       {"f.bin", "g.sc", "g", "g.qs"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = test::ScriptedDialogs();
    if (c.sc)
      dialogs.Answer(Write("g.sc", *c.sc));
    std::vector<std::string> answers = c.answers;
    for (std::string &a : answers)
      if (a == "EMPTY")
        a = Write("empty", {});
    PressWith(c.button, answers, c.keys, c.passwords);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(FilesInFolder(), c.left);
    ExpectIdle();
    // Nothing carries over: the next single operation asks for its input itself.
    dialogs = test::ScriptedDialogs();
    dialogs.Answer("");
    Press(2);
    EXPECT_EQ(dialogs.Shown().at(0).title, "请选择需要解密的文件");
    for (const auto &name : FilesInFolder())
      if (name != "f.bin")
        fs::remove(Doc(name));
  }
}

TEST_F(FileOperationsTest, ASmallestSignedEncryptedFileHoldsOneByte) {
  const std::string input = Write("one", {77});
  EncryptAndSign(input);
  ASSERT_EQ(fs::file_size(input + ".sc"), 425u);
  fs::remove(input);
  dialogs = test::ScriptedDialogs();
  dialogs.Answer(input + ".sc");
  passwords.push_back("alice-pw");
  Press(6);
  EXPECT_EQ(test::ReadFile(input), Bytes{77});
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(FileOperationsTest, FileErrorsAreToldAndLeaveNothing) {
  // An input that vanished between the dialog and the read.
  Encrypt(Doc("gone.txt"), "");
  chosenKeys.clear();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "无法读取文件：" + Doc("gone.txt") + "\r\n文件不存在");
  ExpectIdle();

  // A write that fails half-way: the disk fills up.
  dialogs = test::ScriptedDialogs();
  const std::string input = Write("big.bin", Pattern(300'000, 5));
  Write("big.bin.qc", {1, 2, 3}); // an older output, kept as it is
  fs::rename(Doc("big.bin.qc"), Doc("keep"));
  {
    const quil::test::DiskFullAfter full(100'000);
    Encrypt(input, alice);
  }
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "无法写入文件：" + input + ".qc\r\n磁盘空间不足");
  EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"big.bin", "keep"})) << "no temporary left";
  ExpectIdle();

  // Inside decrypt and verify, a failing write of a temporary leaves neither.
  dialogs = test::ScriptedDialogs();
  EncryptAndSign(input);
  fs::remove(input);
  dialogs = test::ScriptedDialogs();
  dialogs.Answer(input + ".sc");
  {
    const quil::test::DiskFullAfter full(1000);
    Press(6);
  }
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].starts_with("无法写入文件："));
  EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"big.bin.sc", "keep"}));
  ExpectIdle();
}

// A file saved under an output's name while a prompt is open (the output's name was chosen
// before it) is never replaced: the output takes the next free stamped name.
TEST_F(FileOperationsTest, AFileSavedUnderTheOutputNameWhileAPromptIsOpenIsKept) {
  const Bytes plain = Pattern(3000, 3);
  const Bytes mine = {'m', 'i', 'n', 'e'};
  const std::string input = Doc("report.doc");
  const std::string stamped = Doc("report " + Stamp + " .doc");
  struct Case {
    const char *name;
    int button;
    std::function<void()> arrange; // the input, and what the operation reads
    std::vector<std::string> answers;
    std::vector<std::string> keys;
    std::vector<std::string> passwords;
    std::vector<std::string> saved; // a file saved while each prompt is open, in their order
    std::vector<std::string> messages;
    std::set<std::string> left;
    std::string output;   // the new output under its stamped name
    std::size_t size = 0; // its length; 0: it is the plaintext
  } cases[] = {
      {"encrypt, while the key chooser is open",
       1,
       [] {},
       {input},
       {alice},
       {},
       {"report.doc.qc"},
       {"文件加密完成"},
       {"report.doc", "report.doc.qc", "report " + Stamp + " .doc.qc"},
       stamped + ".qc",
       plain.size() + 332},
      {"sign, a foreign .qs while the password prompt is open",
       3,
       [] {},
       {input, alice},
       {},
       {"alice-pw"},
       {"report.doc.qs"},
       {"文件签名完成"},
       {"report.doc", "report.doc.qs", "report " + Stamp + " .doc.qs"},
       stamped + ".qs",
       92},
      {"decrypt, while the password prompt is open",
       2,
       [&] {
         Encrypt(input, alice);
         fs::remove(input);
         dialogs = test::ScriptedDialogs();
       },
       {input + ".qc"},
       {},
       {"alice-pw"},
       {"report.doc"},
       {"文件解密完成"},
       {"report.doc", "report.doc.qc", "report " + Stamp + " .doc"},
       stamped},
      // The .qc and the .qs of its steps: both would have been replaced, then renamed or removed.
      {"encrypt and sign, while the key chooser and the password prompt are open",
       5,
       [] {},
       {input, alice},
       {alice},
       {"alice-pw"},
       {"report.doc.qc", "report.doc.qs"},
       {"加密并且签名完成"},
       {"report.doc", "report.doc.qc", "report.doc.qs", "report.doc.sc"},
       input + ".sc",
       plain.size() + 424},
      {"decrypt and verify, while the password prompt is open",
       6,
       [&] {
         EncryptAndSign(input);
         fs::remove(input);
         dialogs = test::ScriptedDialogs();
       },
       {input + ".sc"},
       {},
       {"alice-pw"},
       {"report.doc"},
       {},
       {"report.doc", "report.doc.sc", "report.doc.qs", "report " + Stamp + " .doc"},
       stamped},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Write("report.doc", plain);
    c.arrange();
    for (const std::string &name : c.saved)
      whilePrompted.push_back([this, name, mine] { Write(name, mine); });
    PressWith(c.button, c.answers, c.keys, c.passwords);
    EXPECT_TRUE(whilePrompted.empty()) << "every file was saved";
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(FilesInFolder(), c.left);
    const auto bytesOf = [](const std::string &path) {
      return fs::exists(path) ? test::ReadFile(path) : Bytes{};
    };
    for (const std::string &name : c.saved)
      EXPECT_EQ(bytesOf(Doc(name)), mine) << name;
    if (c.size)
      EXPECT_EQ(bytesOf(c.output).size(), c.size);
    else
      EXPECT_EQ(bytesOf(c.output), plain);
    if (c.button == 6) { // the report names the plaintext where it went
      EXPECT_NE(Find<platform::MultiLineTextBox>(window, "report")
                    ->Text()
                    .find("被签名文件：  " + c.output + "\r\n"),
                std::string::npos);
    }
    ExpectIdle();
    for (const std::string &name : FilesInFolder())
      fs::remove(Doc(name));
    dialogs = test::ScriptedDialogs();
  }
}

// A plaintext is no more readable than the file it was decrypted from, nor than the umask lets
// a new file be.
TEST_F(FileOperationsTest, APlaintextTakesTheStricterOfItsEncryptedFilesModeAndTheUmask) {
  const Bytes plain = Pattern(500, 4);
  const std::string input = Doc("note.txt");
  struct Case {
    mode_t umask;
    mode_t encrypted;
    mode_t plaintext;
  } cases[] = {{022, 0600, 0600}, {022, 0640, 0640}, {022, 0644, 0644},
               {022, 0666, 0644}, {077, 0644, 0600}, {022, 0400, 0400}};
  const mode_t previous = umask(022);
  for (const Case &c : cases) {
    for (const int button : {2, 6}) {
      SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << ", encrypted "
                                      << c.encrypted << ", button " << std::dec << button);
      umask(022);
      Write("note.txt", plain);
      dialogs.Answer(input);
      chosenKeys.push_back(alice);
      if (button == 6) { // encrypt and sign: file sign's key and password too
        dialogs.Answer(alice);
        passwords.push_back("alice-pw");
      }
      Press(button == 2 ? 1 : 5);
      fs::remove(input);
      const std::string encrypted = input + (button == 2 ? ".qc" : ".sc");
      ASSERT_EQ(chmod(encrypted.c_str(), c.encrypted), 0);

      umask(c.umask);
      dialogs = test::ScriptedDialogs();
      dialogs.Answer(encrypted);
      passwords.push_back("alice-pw");
      Press(button);
      struct stat info {};
      ASSERT_EQ(stat(input.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.plaintext);
      if (button == 6) { // the signature beside it tells the plaintext's digest
        ASSERT_EQ(stat((input + ".qs").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.plaintext);
      }
      for (const std::string &name : FilesInFolder())
        fs::remove(Doc(name));
      dialogs = test::ScriptedDialogs();
    }
  }
  umask(previous);
}

// Another program saves a file under an intermediate name while a prompt of a combined operation
// is open, the way editors save: written beside, then renamed over the name.
class SavedDuringPromptTest : public FileOperationsTest {
protected:
  void Save(const std::string &name, const Bytes &bytes) {
    test::WriteFile(Doc(name) + ".saving", bytes);
    fs::rename(Doc(name) + ".saving", Doc(name));
  }
  void SaveAtNextPrompt(const std::vector<std::string> &names) {
    whilePrompted.push_back([this, names] {
      for (const std::string &name : names)
        Save(name, Theirs(name));
    });
  }
  static Bytes Theirs(const std::string &name) {
    Bytes bytes(name.begin(), name.end());
    bytes.insert(bytes.end(), {'!', 0, 1});
    return bytes;
  }
  std::string Report() { return Find<platform::MultiLineTextBox>(window, "report")->Text(); }
};

// Encrypt and sign: the encrypted output has no name while the signing asks for its password, so
// a doc.qc saved then is another program's file and stays as it is, whatever the signing does.
TEST_F(SavedDuringPromptTest, EncryptAndSignNeverTakesAFileSavedAtTheSigningPrompt) {
  const Bytes plain = Pattern(70'001, 5);
  const std::string input = Write("report.doc", plain);
  struct Case {
    const char *name;
    std::vector<std::string> saved;
    bool atKeyDialog; // saved while the signer's key dialog is open, else at the password prompt
    std::string signerKey;             // "" closes the dialog
    std::vector<std::string> password; // none when the dialog was closed
    std::vector<std::string> messages;
    std::set<std::string> left;
  } cases[] = {
      {"signed",
       {"report.doc.qc"},
       false,
       alice,
       {"alice-pw"},
       {"加密并且签名完成"},
       {"report.doc", "report.doc.qc", "report.doc.sc"}},
      {"signed, a .qs saved too, at the key dialog",
       {"report.doc.qc", "report.doc.qs"},
       true,
       alice,
       {"alice-pw"},
       {"加密并且签名完成"},
       {"report.doc", "report.doc.qc", "report.doc.qs", "report.doc.sc"}},
      {"wrong password",
       {"report.doc.qc"},
       false,
       alice,
       {"wrong"},
       {"您的密钥损坏，或者口令错误！"},
       {"report.doc", "report.doc.qc"}},
      {"key dialog closed", {"report.doc.qc"}, true, "", {}, {}, {"report.doc", "report.doc.qc"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = test::ScriptedDialogs();
    whilePrompted.push_back([] {}); // the recipient's key chooser
    if (c.atKeyDialog) {
      dialogs.WhileShown([&](const ShownBox &box) {
        if (box.title == "请选择您的密钥")
          for (const std::string &name : c.saved)
            Save(name, Theirs(name));
      });
    } else {
      SaveAtNextPrompt(c.saved);
    }
    PressWith(5, {input, c.signerKey}, {alice}, c.password);
    dialogs.WhileShown({});
    whilePrompted.clear();
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(FilesInFolder(), c.left);
    for (const std::string &name : c.saved)
      EXPECT_EQ(test::ReadFile(Doc(name)), Theirs(name)) << name;
    ExpectIdle();
    for (const std::string &name : c.saved)
      fs::remove(Doc(name));
    if (!fs::exists(input + ".sc"))
      continue;

    // The joined file is the real encryption and signature of the plaintext.
    EXPECT_EQ(fs::file_size(input + ".sc"), plain.size() + 424);
    fs::rename(input, Doc("original.doc"));
    dialogs = test::ScriptedDialogs();
    dialogs.Answer(input + ".sc");
    passwords.push_back("alice-pw");
    Press(6);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(test::ReadFile(input), plain);
    EXPECT_NE(Report().find("签名验证正确！"), std::string::npos);
    for (const std::string &name : {input, input + ".sc", input + ".qs"})
      fs::remove(name);
    fs::rename(Doc("original.doc"), input);
  }
}

// Decrypt and verify: a temporary replaced at the password prompt is neither read nor removed;
// the decryption and the verification use what the operation wrote.
TEST_F(SavedDuringPromptTest, DecryptAndVerifyNeitherReadsNorRemovesFilesSavedAtThePrompt) {
  const Bytes plain = Pattern(5000, 8);
  const std::string input = Write("report.doc", plain);
  const Bytes joined = test::ReadFile(EncryptAndSign(input));
  fs::remove(input);
  struct Case {
    const char *name;
    std::vector<std::string> saved; // at file decrypt's password prompt
    std::string password;
    std::vector<std::string> messages;
    std::set<std::string> left; // besides report.doc.sc and the saved files
  } cases[] = {
      {"decrypted, both saved", {"report.doc.qc", "report.doc.qs"}, "alice-pw", {}, {"report.doc"}},
      {"decrypted, the .qc saved",
       {"report.doc.qc"},
       "alice-pw",
       {},
       {"report.doc", "report.doc.qs"}},
      {"decrypted, the .qs saved", {"report.doc.qs"}, "alice-pw", {}, {"report.doc"}},
      {"wrong password, both saved",
       {"report.doc.qc", "report.doc.qs"},
       "wrong",
       {"您的密钥损坏，或者口令错误！"},
       {}},
      {"wrong password, the .qs saved",
       {"report.doc.qs"},
       "wrong",
       {"您的密钥损坏，或者口令错误！"},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = test::ScriptedDialogs();
    Write("report.doc.sc", joined);
    dialogs.Answer(input + ".sc");
    SaveAtNextPrompt(c.saved);
    passwords.push_back(c.password);
    Press(6);
    EXPECT_EQ(Messages(), c.messages);
    std::set<std::string> left = c.left;
    left.insert("report.doc.sc");
    left.insert(c.saved.begin(), c.saved.end());
    EXPECT_EQ(FilesInFolder(), left);
    for (const std::string &name : c.saved)
      EXPECT_EQ(test::ReadFile(Doc(name)), Theirs(name)) << name;
    if (c.messages.empty()) {
      EXPECT_EQ(test::ReadFile(input), plain);
      // The report still names the signature's name beside the plaintext.
      EXPECT_TRUE(Report().starts_with("签名验证结果：\r\n\r\n签名文件：  " + input +
                                       ".qs\r\n\r\n被签名文件：  " + input + "\r\n\r\n"))
          << Report();
      EXPECT_NE(Report().find("签名验证正确！"), std::string::npos);
    }
    ExpectIdle();
    for (const std::string &name : FilesInFolder())
      fs::remove(Doc(name));
  }
}

// Runs the action at every pass of the event pump while alive. A slow pass takes longer than the
// pump's interval and a tick of its coarse clock, so that no pass asked for after it is skipped as
// too soon; a quick one takes the action's time only.
class PumpWatch {
public:
  explicit PumpWatch(std::function<void()> action, bool slow = true) {
    action_ = std::move(action);
    slow_ = slow;
    previous_ = platform::SetPumpHook([] {
      action_();
      if (slow_)
        std::this_thread::sleep_for(std::chrono::milliseconds(platform::PumpIntervalMs + 10));
    });
  }
  ~PumpWatch() {
    platform::SetPumpHook(previous_);
    action_ = {};
  }
  PumpWatch(const PumpWatch &) = delete;
  PumpWatch &operator=(const PumpWatch &) = delete;

private:
  static inline std::function<void()> action_;
  static inline bool slow_ = true;
  platform::PumpHook previous_;
};

// The main window as the file operations drive it, recording the progress frame and timer.
class RecordingWindow final : public FileOperationWindow {
public:
  explicit RecordingWindow(platform::Dialogs &dialogs) : dialog_(dialogs) {}
  void DisableCommands() override {}
  void EnableCommands() override {}
  void SetWindowHeight(int) override {}
  void ShowProgressFrame() override { frameShown = true; }
  void HideProgressFrame() override { frameShown = false; }
  void SetProgressWidth(int) override {}
  void SetProgressTimerInterval(int milliseconds) override { timerInterval = milliseconds; }
  void ShowReport(const std::string &) override {}
  void ShowPasswordPrompt() override {}
  void ShowKeyChooser() override {}
  platform::FileOpenDialog &FileDialog() override { return dialog_; }

  bool frameShown = false;
  int timerInterval = 0;

private:
  platform::FileOpenDialog dialog_;
};

// The split of a long .sc shows the window busy (the progress bar, redrawn as the copy goes on)
// and lets it repaint between the chunks; the bar is put away before file decrypt asks anything.
TEST_F(FileOperationsTest, TheSplitShowsTheWindowBusyAndLetsItRepaint) {
  constexpr std::size_t Chunks = 24;
  const std::string sc = Write("long.sc", Pattern(Chunks * platform::StreamChunkSize + 92, 3));
  const std::string cipher = Doc("long.qc");
  RecordingWindow recording(dialogs);
  FileOperations operations(recording, dialogs);
  struct Pass {
    bool frameShown;
    int timerInterval;
    std::int32_t done, total;
  };
  std::vector<Pass> duringSplit;
  std::optional<Pass> atKeyDialog;
  dialogs.Answer(sc).Answer(""); // file decrypt's key dialog (no key has the fingerprint) closed
  dialogs.WhileShown([&](const ShownBox &box) {
    if (box.kind == ShownBox::Kind::FileOpen && box.title == "请选择您的密钥")
      atKeyDialog = Pass{recording.frameShown, recording.timerInterval, Shared().BlocksDone,
                         Shared().BlocksTotal};
  });
  {
    const PumpWatch watch([&] {
      if (!atKeyDialog && !fs::exists(cipher))
        duringSplit.push_back({recording.frameShown, recording.timerInterval, Shared().BlocksDone,
                               Shared().BlocksTotal});
    });
    operations.DecryptAndVerify();
  }
  const auto busy = std::ranges::count_if(duringSplit, [&](const Pass &pass) {
    return pass.frameShown && pass.timerInterval == 1 && pass.total == Chunks && pass.done > 0;
  });
  EXPECT_GE(busy, 1) << "passes of the pump during the split: " << duringSplit.size();
  ASSERT_TRUE(atKeyDialog);
  EXPECT_FALSE(atKeyDialog->frameShown);
  EXPECT_EQ(atKeyDialog->timerInterval, 0);
  EXPECT_EQ(atKeyDialog->total, 0);
  EXPECT_FALSE(recording.frameShown);
  EXPECT_EQ(recording.timerInterval, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"long.sc"});
}

// A split that fails names the file that failed and whether reading or writing it failed.
TEST_F(FileOperationsTest, AFailedSplitNamesTheFileAndHowItFailed) {
  const std::string sc = Doc("doc.sc");
  const Bytes content = Pattern(24 * platform::StreamChunkSize + 92, 4);
  struct Case {
    const char *name;
    bool shrinks;                          // cut short at the first pass of the pump
    std::optional<std::uint64_t> diskFull; // bytes that still fit
    std::string message;
  } cases[] = {
      {"the .sc shrinks while it is split", true, {}, keys::ReadFailure(sc, EIO).what()},
      {"the disk fills up under the encrypted part", false, 5 << 20,
       keys::WriteFailure(Doc("doc.qc"), ENOSPC).what()},
      {"the disk is full at once", false, 0, keys::WriteFailure(Doc("doc.qs"), ENOSPC).what()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = test::ScriptedDialogs();
    Write("doc.sc", content);
    dialogs.Answer(sc);
    {
      bool cut = false;
      const PumpWatch watch([&] {
        if (c.shrinks && !cut && Shared().BlocksTotal > 0) {
          cut = true;
          ASSERT_EQ(truncate(sc.c_str(), 1000), 0);
        }
      });
      std::optional<quil::test::DiskFullAfter> full;
      if (c.diskFull)
        full.emplace(*c.diskFull);
      Press(6);
    }
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(FilesInFolder(), std::set<std::string>{"doc.sc"});
    ExpectIdle();
  }
}

// Another program saves over the document in place while the key chooser is open (an editor's
// save, or cp): what is encrypted is the document as it is once the key is chosen, all of it. A
// file put in its place by a rename is another file: the one chosen is encrypted.
TEST_F(FileOperationsTest, ADocumentSavedWhileTheKeyChooserIsOpenIsEncryptedAsSaved) {
  const Bytes chosen = Pattern(1040, 1);
  const std::string input = Doc("doc.txt");
  struct Case {
    const char *name;
    Bytes saved;
    bool renamed; // saved beside and renamed over the name, else written over the file itself
  } cases[] = {
      {"longer", Pattern(2320, 2), false},
      {"shorter", Pattern(300, 3), false},
      {"emptied", {}, false},
      {"replaced by a rename", Pattern(2320, 4), true},
  };
  for (const Case &c : cases) {
    for (const int button : {1, 5}) {
      SCOPED_TRACE(testing::Message() << c.name << ", button " << button);
      dialogs = test::ScriptedDialogs();
      Write("doc.txt", chosen);
      whilePrompted.push_back([&] { // the recipient's key chooser
        if (c.renamed) {
          Write("doc.txt.saving", c.saved);
          fs::rename(Doc("doc.txt.saving"), input);
        } else {
          Write("doc.txt", c.saved);
        }
      });
      const bool encrypts = c.renamed || !c.saved.empty();
      if (button == 1)
        PressWith(1, {input}, {alice}, {});
      else if (encrypts)
        PressWith(5, {input, alice}, {alice}, {"alice-pw"});
      else
        PressWith(5, {input}, {alice}, {});
      ExpectIdle();
      if (!encrypts) {
        EXPECT_EQ(Messages(), std::vector<std::string>{"空文件不能加密！"});
        EXPECT_EQ(FilesInFolder(), std::set<std::string>{"doc.txt"});
        fs::remove(input);
        continue;
      }
      EXPECT_EQ(Messages(), std::vector<std::string>{button == 1 ? Done : "加密并且签名完成"});
      const Bytes expected = c.renamed ? chosen : test::ReadFile(input);
      const std::string output = input + (button == 1 ? ".qc" : ".sc");
      EXPECT_EQ(fs::file_size(output), expected.size() + (button == 1 ? 332 : 424));

      // Decrypted (and verified), it gives the document back.
      fs::remove(input);
      dialogs = test::ScriptedDialogs();
      PressWith(button == 1 ? 2 : 6, {output}, {}, {"alice-pw"});
      EXPECT_EQ(test::ReadFile(input), expected);
      if (button == 5) {
        EXPECT_NE(Find<platform::MultiLineTextBox>(window, "report")->Text().find("签名验证正确！"),
                  std::string::npos);
      }
      ExpectIdle();
      for (const std::string &name : FilesInFolder())
        fs::remove(Doc(name));
    }
  }
}

// A document that changes while it is read gives a ciphertext of neither version: the encryption
// stops, says why and leaves nothing.
TEST_F(FileOperationsTest, ADocumentThatChangesWhileItIsReadIsNotEncrypted) {
  const std::string input = Doc("doc.bin");
  struct Case {
    const char *name;
    std::size_t size;
    std::function<void()> change; // at the first pass of the pump once the reading has begun
  } cases[] = {
      {"grows", 3 << 20, [&] { std::ofstream(input, std::ios::binary | std::ios::app) << "more"; }},
      // Read only in part by then: the read meets the file's new end.
      {"cut short", 24 * platform::StreamChunkSize, [&] { fs::resize_file(input, 1000); }},
      {"rewritten at the same length", 3 << 20,
       [&] {
         Write("doc.bin", Pattern(3 << 20, 9));
         fs::last_write_time(input, fs::last_write_time(input) + std::chrono::seconds(1));
       }},
  };
  for (const Case &c : cases) {
    for (const int button : {1, 5}) {
      SCOPED_TRACE(testing::Message() << c.name << ", button " << button);
      dialogs = test::ScriptedDialogs();
      Write("doc.bin", Pattern(c.size, 5));
      {
        bool changed = false;
        const PumpWatch watch(
            [&] {
              if (!changed && Shared().BlocksTotal > 0) {
                changed = true;
                c.change();
              }
            },
            false);
        PressWith(button, {input}, {alice}, {});
        ASSERT_TRUE(changed);
      }
      EXPECT_EQ(Messages(),
                std::vector<std::string>{"无法读取文件：" + input + "\r\n文件在读取期间被改动"});
      EXPECT_EQ(FilesInFolder(), std::set<std::string>{"doc.bin"});
      ExpectIdle();
    }
  }
}

// Memory run out in a file operation (its large buffers cannot be had) is told as such with the
// file it was reading, and leaves nothing behind.
TEST_F(FileOperationsTest, MemoryRunOutIsToldAndLeavesNothing) {
  const std::string input = Doc("doc.bin");
  const Bytes plain = Pattern((3 << 20) + 123, 6);
  Write("doc.bin", plain);
  std::map<std::string, Bytes> made;
  for (const std::string &name : {Encrypt(input, alice), Sign(input), EncryptAndSign(input)})
    made[name] = test::ReadFile(name);
  const auto outOfMemory = [](const std::string &path) {
    return "无法读取文件：" + path + "\r\n内存不足";
  };
  constexpr std::size_t Any = 1 << 20;
  struct Case {
    const char *name;
    int button;
    std::size_t smallestFailing;
    std::vector<std::string> files; // in the folder beforehand; the first is the one chosen
    std::vector<std::string> keys;
    std::vector<std::string> passwords;
    std::string message;
  } cases[] = {
      {"encrypt", 1, Any, {input}, {alice}, {}, outOfMemory(input)},
      {"decrypt", 2, Any, {input + ".qc"}, {}, {"alice-pw"}, outOfMemory(input + ".qc")},
      {"sign", 3, Any, {input}, {}, {}, outOfMemory(input)},
      {"verify", 4, Any, {input + ".qs", input}, {}, {}, outOfMemory(input)},
      {"encrypt and sign", 5, Any, {input}, {alice}, {}, outOfMemory(input)},
      {"decrypt and verify: the split",
       6,
       Any,
       {input + ".sc"},
       {},
       {},
       outOfMemory(input + ".sc")},
      // The deciphering's buffers are larger than the split's.
      {"decrypt and verify: the decryption",
       6,
       12 << 20,
       {input + ".sc"},
       {},
       {"alice-pw"},
       outOfMemory(input + ".qc")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string &name : FilesInFolder())
      fs::remove(Doc(name));
    std::set<std::string> before;
    for (const std::string &path : c.files) {
      test::WriteFile(path, path == input ? plain : made.at(path));
      before.insert(fs::path(path).filename().string());
    }
    dialogs = test::ScriptedDialogs();
    {
      const quil::test::LargeMappingsFail full(c.smallestFailing);
      PressWith(c.button, {c.files.front()}, c.keys, c.passwords);
    }
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(FilesInFolder(), before);
    ExpectIdle();
  }
}

} // namespace
} // namespace quil::windows
