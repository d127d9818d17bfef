// The key check (CheckKeyButton) through the window: the report byte for byte, damaged keys,
// the file-name status, the view mode it leaves, and what it does at each step of the identity
// chain (messages, dialogs and where the account and letter lines go).
#include "AnsiCodePage.h"
#include "Controls.h"
#include "Digests.h"
#include "Identity.h"
#include "Issuer.h"
#include "KeyCheckAction.h"
#include "KeyManagerSupport.h"
#include "KeySearch.h"
#include "WindowTestSupport.h"

#include <QLineEdit>
#include <filesystem>

namespace quil::keys::test {
namespace {

namespace L = KeyFileLayout;
namespace T = KeyManagerTexts;
namespace fs = std::filesystem;
using namespace manager;
using quil::test::Find;
using quil::test::ShownBox;

// A rule of 45 hyphens that separates the identity lines from the report.
const std::string Hyphens(45, '-');

Bytes Fingerprint(const Bytes &key) {
  return Bytes(key.begin() + L::KeyFingerprint.offset, key.begin() + L::KeyFingerprint.end());
}

// The report of a key made by MakeKey (KeysTest::Holder), written out in full.
std::string ReportOf(const std::string &path, const Bytes &key, const std::string &status) {
  // Mirrors the text DescribeKeyFile gives for a MakeKey holder. The status is passed in so both
  // the matching and the mismatch status can be expected.
  return status + "\r\n\r\n" + "　　密钥文件：" + path + "\r\n" + "　　密钥指纹：" +
         HexForm(Fingerprint(key)) + "\r\n" + "　　有效期到：2030年1月15日\r\n" +
         "　　用户信息：用户名称< 张三 >,女, 出生/成立于1980年5月0日\r\n" +
         "　　用户的其他信息:北京; ; x; ; 备注五; ";
}

class KeyCheckTest : public KeyManagerTest {
protected:
  // The state after a refusal or a cancel: view mode, no loaded key, button 6 off, button 1 on,
  // and the remarks placeholder shown.
  void ExpectViewModeWithoutAKey() {
    EXPECT_FALSE(window->InEntryMode());
    EXPECT_EQ(window->LoadedKeyPath, "");
    EXPECT_FALSE(Button(6)->isEnabled());
    EXPECT_TRUE(Button(1)->isEnabled());
    EXPECT_EQ(Text(PasswordOrRemarksBox), T::RemarksPlaceholder);
  }
};

TEST_F(KeyCheckTest, ASoundKeyIsReportedByteForByteInViewMode) {
  const Bytes key = MakeKey(1);
  const std::string path = Put("KEY/张三.KEY", key);
  // CheckKey returns the messages shown; an empty result means none appeared.
  EXPECT_TRUE(CheckKey(path).empty());

  // The only box shown is the dialog that chose the key; a sound key brings no message.
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  const ShownBox &dialog = dialogs.Shown()[0];
  EXPECT_EQ(dialog.kind, ShownBox::Kind::FileOpen);
  EXPECT_EQ(dialog.file.FileName, "");
  EXPECT_EQ(dialog.file.InitDir, program.path().string() + "/KEY/");
  EXPECT_EQ(dialog.file.Filter, "密钥文件|*.KEY");
  EXPECT_EQ(dialog.file.DialogTitle, "请选择需要查看的密钥");

  EXPECT_EQ(Text(ResultsBox), ReportOf(path, key, "密钥正常"));
  // Empty remarks are shown as "<空>".
  EXPECT_EQ(Text(PasswordOrRemarksBox), "备注内容:\r\n\r\n<空>");
  EXPECT_EQ(window->LoadedKeyPath, path);

  // View mode: the boxes and lists of entry mode hidden, the results box locked.
  EXPECT_FALSE(window->InEntryMode());
  for (const char *hidden : {"userName", "otherInfo1", "otherInfo2", "otherInfo3", "otherInfo4",
                             "photoDigest", "birthYear", "birthMonth", "birthDay", "validYear",
                             "validMonth", "validDay", "male", "female", "group"})
    EXPECT_FALSE(Control(hidden)->isVisible()) << hidden;
  EXPECT_EQ(Control("results")->geometry(), Pixels({120, 930, 4575, 2205}));
  EXPECT_EQ(Control("passwordOrRemarks")->geometry(), Pixels({120, 3200, 4575, 2000}));
  EXPECT_TRUE(Find<platform::MultiLineTextBox>(*window, "results")->isReadOnly());
  EXPECT_TRUE(Control("remarksEditor")->isVisible());
  EXPECT_FALSE(Control("passwordEntry")->isVisible());
  EXPECT_EQ(Button(6)->text().toStdString(), "修  改  密  钥  备  注");
  EXPECT_TRUE(Button(6)->isEnabled());
  EXPECT_TRUE(Button(1)->isEnabled());
  EXPECT_TRUE(Control("banner")->isVisible());
  // The file is compared whole after the check, so even a rewrite with the same bytes would pass
  // this test.
  EXPECT_EQ(quil::test::ReadFile(path), key) << "the key check writes nothing";
}

TEST_F(KeyCheckTest, AnExpiredKeyIsReportedAsSound) {
  const Bytes key = MakeKey(1, "secret", {2013, 12, 31});
  const std::string path = Put("KEY/张三.KEY", key);
  EXPECT_TRUE(CheckKey(path).empty());
  // "密钥正常" is 4 characters of 3 UTF-8 bytes each, hence 12.
  EXPECT_EQ(Text(ResultsBox).substr(0, 12), "密钥正常");
  EXPECT_NE(Text(ResultsBox).find("　　有效期到：2013年12月31日\r\n"), std::string::npos);
  EXPECT_EQ(window->LoadedKeyPath, path);
}

TEST_F(KeyCheckTest, TheKeyFileMayBeLongerThanAKey) {
  Bytes key = MakeKey(1);
  // Extra bytes after the key are padded with 0x5A and do not change the status.
  key.resize(100'000, 0x5A);
  const std::string path = Put("KEY/张三.KEY", key);
  EXPECT_TRUE(CheckKey(path).empty());
  EXPECT_EQ(Text(ResultsBox).substr(0, 12), "密钥正常");
}

TEST_F(KeyCheckTest, EachDamagedRegionIsRefusedWithTheOneLineResult) {
  struct Damage {
    const char *what;
    std::size_t offset; // a byte flipped here
  };
  // Byte 13 lies in ValidUntil and byte 15 in BirthDate; every listed region, including the filler
  // at 5000, is checked.
  const Damage damages[] = {
      {"the magic", 0},
      {"ValidUntil", 13},
      {"BirthDate", 15},
      {"the user name", L::UserName.offset + 3},
      {"other information 5", L::OtherInfo5.offset + 100},
      {"the filler", 5000},
      {"KeyFingerprint", L::KeyFingerprint.offset + 5},
      {"InfoDigest", L::InfoDigest.offset},
      {"SelfSignature", L::SelfSignature.offset + 47},
      {"the public table", L::PublicTable.offset + 20'000},
  };
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.what);
    Bytes key = MakeKey(1);
    key[damage.offset] ^= 0x10;
    const std::string path = Put("KEY/张三.KEY", key);
    EXPECT_EQ(CheckKey(path), std::vector<std::string>{"文件损坏"});
    // The one-line result starts with two full-width blanks.
    EXPECT_EQ(Text(ResultsBox), "　　密钥文件：" + path + "　　已经损坏！");
    ExpectViewModeWithoutAKey();
    // A fresh ScriptedDialogs keeps one case's shown boxes from counting in the next.
    dialogs = quil::test::ScriptedDialogs();
  }
}

TEST_F(KeyCheckTest, BytesThatNoTestCoversDoNotMatter) {
  // Bytes that none of the checks cover: the masked private key, the remarks, the identity block
  // beyond the certificate and the reserved area.
  for (const std::size_t offset : {L::MaskedPrivateKey.offset, L::KeyRemarks.offset + 600,
                                   L::IdentityBlock.offset + 500, L::Reserved.offset + 7}) {
    SCOPED_TRACE(offset);
    Bytes key = MakeKey(1);
    key[offset] ^= 0x10;
    const std::string path = Put("KEY/张三.KEY", key);
    EXPECT_TRUE(CheckKey(path).empty());
    EXPECT_EQ(window->LoadedKeyPath, path);
  }
}

TEST_F(KeyCheckTest, AFileOneByteShortIsDamagedWithoutLeadingBlanks) {
  Bytes key = MakeKey(1);
  key.pop_back();
  const std::string path = Put("KEY/张三.KEY", key);
  EXPECT_EQ(CheckKey(path), std::vector<std::string>{"文件损坏"});
  // Unlike a damaged region, a short file gives the result without the two full-width blanks in
  // front.
  EXPECT_EQ(Text(ResultsBox), "密钥文件：" + path + "　　已经损坏！");
  ExpectViewModeWithoutAKey();
}

TEST_F(KeyCheckTest, ACancelledDialogLeavesViewModeWithItsPlaceholders) {
  const std::string path = Put("KEY/张三.KEY", MakeKey(1));
  ASSERT_TRUE(CheckKey(path).empty());
  // An empty answer stands for a cancelled dialog; it also unloads the key that was checked
  // before.
  EXPECT_TRUE(CheckKey("").empty());
  EXPECT_EQ(Text(ResultsBox), "此处显示密钥检查的结果");
  ExpectViewModeWithoutAKey();
}

TEST_F(KeyCheckTest, AFileThatIsNotThereOrNoFileIsToldAndNothingElseChanges) {
  // The failure message names the path and then the reason, either a missing file or a folder.
  const std::string missing = KeyPath("无此人.KEY");
  EXPECT_EQ(CheckKey(missing),
            std::vector<std::string>{"无法读取文件：" + missing + "\r\n文件不存在"});
  EXPECT_FALSE(fs::exists(missing)) << "nothing is created";
  ExpectViewModeWithoutAKey();
  fs::create_directories(KeyPath("folder.KEY"));
  EXPECT_EQ(
      CheckKey(KeyPath("folder.KEY")),
      std::vector<std::string>{"无法读取文件：" + KeyPath("folder.KEY") + "\r\n这是一个文件夹"});
  // The window goes on working.
  const std::string path = Put("KEY/张三.KEY", MakeKey(1));
  EXPECT_TRUE(CheckKey(path).empty());
  EXPECT_EQ(window->LoadedKeyPath, path);
}

TEST_F(KeyCheckTest, TheStatusComparesTheFileNameAfterTheLastSlashWithTheUserName) {
  struct Case {
    const char *file;
    const char *name;
    bool matches;
  };
  // The name is taken after the last slash ("张三/李四.KEY" is compared as 李四). Case counts, and
  // blanks around the user name ("  张三  ") are ignored.
  const Case cases[] = {
      {"张三.KEY", "张三", true},     {"张三(2).KEY", "张三", true},
      {"李四.KEY", "张三", false},    {"张三/李四.KEY", "张三", false},
      {"ABC.KEY", "abc", false},      {"abc  2014-6-14 12-00-00  .KEY", "abc", true},
      {"abc.KEY", "a/b:c", false},    {"x.KEY", "", true},
      {"张三.KEY", "  张三  ", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    HolderFields holder = Holder();
    holder.UserName = c.name;
    const std::string path =
        Put(std::string("KEY/") + c.file, BuildKeyRecord(holder, PrivateKeyFrom(1), "pw"));
    EXPECT_TRUE(CheckKey(path).empty());
    const std::string status = c.matches ? "密钥正常" : "密钥正常，但文件名与用户名不匹配！";
    // The mismatch status also begins with "密钥正常", so the following CRLF pair is compared too, to
    // tell the two statuses apart.
    EXPECT_EQ(Text(ResultsBox).substr(0, status.size() + 4), status + "\r\n\r\n");
  }
}

TEST_F(KeyCheckTest, HolderWordsDatesAndRemarksAsTheReportShowsThem) {
  HolderFields holder = Holder();
  // Holder kind 4 and kind 0 are both shown as "团体", and kind 1 as "男"; a zero month and day are
  // shown as 0.
  holder.HolderKind = 4;
  holder.BirthDate = {1900, 0, 0};
  Bytes key = BuildKeyRecord(holder, PrivateKeyFrom(1), "pw");
  // Remarks are written after the key is built; they are outside the checked bytes, so the key
  // stays sound, and the blanks around them are trimmed in the remarks box.
  const Bytes remarks = platform::ToAnsiBytes("  老朋友 Alice  ");
  std::copy(remarks.begin(), remarks.end(), key.begin() + L::KeyRemarks.offset);
  const std::string path = Put("KEY/张三.KEY", key);
  EXPECT_TRUE(CheckKey(path).empty());
  EXPECT_NE(Text(ResultsBox).find("用户名称< 张三 >,团体, 出生/成立于1900年0月0日\r\n"),
            std::string::npos);
  EXPECT_EQ(Text(PasswordOrRemarksBox), "备注内容:\r\n\r\n老朋友 Alice");

  holder.HolderKind = 0;
  const std::string other = Put("KEY/张三 2.KEY", BuildKeyRecord(holder, PrivateKeyFrom(1), "pw"));
  EXPECT_TRUE(CheckKey(other).empty());
  EXPECT_NE(Text(ResultsBox).find(",团体, "), std::string::npos);
  holder.HolderKind = 1;
  const std::string male = Put("KEY/张三 3.KEY", BuildKeyRecord(holder, PrivateKeyFrom(1), "pw"));
  EXPECT_TRUE(CheckKey(male).empty());
  EXPECT_NE(Text(ResultsBox).find(",男, "), std::string::npos);
}

// What a test varies in the identity block of the work key KEY/张三.KEY (valid until 2030).
struct ChainSetup {
  // Both the certificate and the assignment use this account, and so does the statement when there
  // is a letter.
  std::uint64_t account = 257;
  // Any value above 1 makes the account certificate count as damaged.
  std::uint8_t certificateFlag = 0;
  // The assignment names the lawyer's fingerprint instead of the work key's.
  bool assignToOtherKey = false;
  bool letter = true;
  // Must equal the year byte 30 of the rest of the chain; 31 makes the lawyer's key count as
  // damaged.
  std::uint8_t lawyerYear = 30;
  std::uint64_t lawyerAccount = 4'228'250'625;
  // Written into the statement before signing, so the signature holds and only the content is
  // wrong.
  std::uint8_t statementByte22 = 0;
  bool alterOpinion = false;
  // Only the first 16 bytes are zeroed, after everything is written; the check then treats the key
  // as having no identity block.
  bool zeroFirst16 = false; // block bytes 0..15 zero, the rest not
};

class IdentityCheckTest : public KeyCheckTest {
protected:
  // Loads the system public table, which records signed with SystemPrivateKey need in order to be
  // checked.
  void SetUp() override {
    KeyCheckTest::SetUp();
    const Bytes sysk = quil::test::ReadFile(QUILMET_SYS_DIR "/sysk");
    std::copy(sysk.begin(), sysk.end(), Shared().SystemPublicTable.begin());
    // Expired on purpose: the chain still accepts it.
    management = MakeKey(2, "m", {2013, 12, 31}); // expired: still good for the chain
    lawyer = MakeKey(3, "l");
  }

  // Writes the work key with its block and the management and lawyer's keys where asked
  // ("" = not in KEY); returns the work key's path.
  std::string Setup(const ChainSetup &setup, const std::string &managementAt = "KEY/账号/管理.KEY",
                    const std::string &lawyerAt = "KEY/律师.KEY") {
    // An empty place skips writing the key, so the key check has to ask for it with a dialog.
    if (!managementAt.empty())
      managementPath = Put(managementAt, management);
    if (!lawyerAt.empty())
      lawyerPath = Put(lawyerAt, lawyer);
    // The work key is rebuilt for each setup, so no earlier case's block remains.
    work = MakeKey(1);
    const Bytes block = Block(setup);
    std::copy(block.begin(), block.end(), work.begin() + L::IdentityBlock.offset);
    return Put("KEY/张三.KEY", work);
  }

  // The block is built apart from the key and copied in whole; parts that are not written stay
  // zero.
  Bytes Block(const ChainSetup &setup) const {
    Bytes block(identity::Size, 0);
    auto put = [&](std::size_t at, const Bytes &record) {
      std::copy(record.begin(), record.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const auto &engine = Engine();
    const Bytes system = quil::test::SystemPrivateKey();
    const Bytes workKey = Fingerprint(work);
    put(identity::Certificate.offset,
        quil::test::Sign(engine, system,
                         quil::test::DecodedCertificate(
                             {Fingerprint(management), setup.account, 30, setup.certificateFlag})));
    // The assignment runs to June 30 of year byte 30, giving "2030年6月30日".
    put(identity::Assignment.offset,
        quil::test::Sign(
            engine, PrivateKeyFrom(2),
            quil::test::DecodedAssignment({setup.assignToOtherKey ? Fingerprint(lawyer) : workKey,
                                           setup.account, 30, 6, 30})));
    if (setup.letter) {
      const Bytes opinion = quil::test::OpinionBytes("  经审核，同意推荐。  ");
      Bytes statement = quil::test::DecodedStatement(opinion, setup.account, 30);
      statement[22] = setup.statementByte22;
      Bytes letter = quil::test::Letter(
          quil::test::Sign(engine, system,
                           quil::test::DecodedCertificate(
                               {Fingerprint(lawyer), setup.lawyerAccount, setup.lawyerYear, 1})),
          quil::test::Sign(engine, PrivateKeyFrom(3), statement), opinion);
      // The last byte of the letter belongs to the opinion, so the digest in the signed statement
      // no longer fits.
      if (setup.alterOpinion)
        letter.back() ^= 1;
      put(identity::Letter.offset, letter);
    }
    if (setup.zeroFirst16)
      std::fill_n(block.begin(), 16, 0);
    return block;
  }

  std::string Report(const std::string &path) const { return ReportOf(path, work, "密钥正常"); }
  std::vector<ShownBox> Dialogs() const {
    std::vector<ShownBox> found;
    for (const ShownBox &box : dialogs.Shown())
      if (box.kind == ShownBox::Kind::FileOpen)
        found.push_back(box);
    return found;
  }

  Bytes work, management, lawyer;
  std::string managementPath, lawyerPath;
};

// Year byte 30 appears as "(2030)".
const std::string AccountLines =
    "Quilmet账号：257(2030)\r\n工作密钥的授权有效期截止到：2030年6月30日";
// The opinion is shown with its blanks trimmed.
const std::string LetterLines = "律师 4228250625 出具审核意见为：\r\n经审核，同意推荐。";

TEST_F(IdentityCheckTest, ACompleteChainPutsAccountLetterAndRuleInFront) {
  const std::string path = Setup({});
  EXPECT_TRUE(CheckKey(path).empty());
  EXPECT_EQ(Text(ResultsBox),
            AccountLines + "\r\n" + LetterLines + "\r\n" + Hyphens + "\r\n" + Report(path));
  // The single dialog chose the work key; the management key in the KEY/账号 subfolder and the
  // lawyer's key were found without asking.
  EXPECT_EQ(Dialogs().size(), 1u) << "both keys were found by the key search";
  EXPECT_EQ(window->LoadedKeyPath, path);
}

TEST_F(IdentityCheckTest, EachOutcomeOfTheChainAsTheKeyCheckShowsIt) {
  struct Case {
    const char *what;
    ChainSetup setup;
    std::vector<std::string> messages;
    bool accountLinesInFront;
  };
  // Certificate and assignment failures drop the account lines. Letter failures keep them and add
  // a message.
  const Case cases[] = {
      {"certificate flag above 1",
       {.certificateFlag = 2},
       {"账户证书损坏！\r\n无法核对身份认证信息！"},
       false},
      {"assignment names another key",
       {.assignToOtherKey = true},
       {"工作密钥指定书错误\r\n无法核对身份认证信息！"},
       false},
      {"no letter", {.letter = false}, {}, true},
      {"lawyer's certificate of another year",
       {.lawyerYear = 31},
       {"见证律师的密钥文件损坏！"},
       true},
      {"statement byte 22 not zero", {.statementByte22 = 1}, {"律师见证文件损坏！"}, true},
      {"opinion altered", {.alterOpinion = true}, {"律师见证文件损坏！"}, true},
      {"block bytes 0..15 zero: no identity block", {.zeroFirst16 = true}, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Setup(c.setup);
    EXPECT_EQ(CheckKey(path), c.messages);
    EXPECT_EQ(Text(ResultsBox),
              (c.accountLinesInFront ? AccountLines + "\r\n\r\n" : std::string()) + Report(path));
    EXPECT_EQ(window->LoadedKeyPath, path) << "the key passed its own tests";
    EXPECT_TRUE(Button(6)->isEnabled());
    dialogs = quil::test::ScriptedDialogs();
    // Clearing the found-key list makes each case search KEY again.
    KeyFiles().Clear();
  }
}

TEST_F(IdentityCheckTest, AManagementKeyOutsideTheKeyFolderIsAskedFor) {
  const std::string path = Setup({}, "", "KEY/律师.KEY");
  const std::string elsewhere = Put("other/管理.KEY", management);

  // Cancelled: the report stays without account lines, no message.
  EXPECT_TRUE(PressAnswered(2, {path, ""}).empty());
  EXPECT_EQ(Text(ResultsBox), Report(path));
  const std::vector<ShownBox> asked = Dialogs();
  ASSERT_EQ(asked.size(), 2u);
  // The title uses full-width spaces around the account number.
  EXPECT_EQ(asked[1].file.DialogTitle, "请选择账号　257　的管理密钥");
  EXPECT_EQ(asked[1].file.Filter, "*.KEY|*.KEY");
  EXPECT_EQ(asked[1].file.InitDir, program.path().string() + "/KEY/");
  EXPECT_EQ(asked[1].file.FileName, "");

  // Chosen: the walk goes on to the end.
  EXPECT_TRUE(PressAnswered(2, {path, elsewhere}).empty());
  EXPECT_EQ(Text(ResultsBox),
            AccountLines + "\r\n" + LetterLines + "\r\n" + Hyphens + "\r\n" + Report(path));

  // A damaged key chosen; a sound key that is not the one named; a missing file.
  Bytes broken = management;
  broken[L::InfoDigest.offset] ^= 1;
  const std::string brokenPath = Put("other/坏.KEY", broken);
  const std::string wrongPath = Put("other/别人.KEY", MakeKey(9));
  // A chosen file that does not exist gets the same message as a damaged key.
  const std::pair<std::string, std::string> chosen[] = {
      {brokenPath, "该账户的管理密钥损坏！\r\n无法核对身份认证信息！"},
      {wrongPath, "管理密钥选择错误，不匹配"},
      {program / "other/没有.KEY", "该账户的管理密钥损坏！\r\n无法核对身份认证信息！"},
  };
  for (const auto &[file, message] : chosen) {
    SCOPED_TRACE(file);
    EXPECT_EQ(PressAnswered(2, {path, file}), std::vector<std::string>{message});
    EXPECT_EQ(Text(ResultsBox), Report(path));
  }
}

TEST_F(IdentityCheckTest, ALawyersKeyOutsideTheKeyFolderIsAskedForWithTheLawyersAccount) {
  const std::string path = Setup({}, "KEY/账号/管理.KEY", "");
  const std::string elsewhere = Put("other/律师.KEY", lawyer);

  EXPECT_TRUE(PressAnswered(2, {path, ""}).empty());
  EXPECT_EQ(Text(ResultsBox), AccountLines + "\r\n\r\n" + Report(path));
  ASSERT_EQ(Dialogs().size(), 2u);
  EXPECT_EQ(Dialogs()[1].file.DialogTitle, "请选择账号　4228250625　的见证律师的密钥");

  EXPECT_TRUE(PressAnswered(2, {path, elsewhere}).empty());
  EXPECT_EQ(Text(ResultsBox),
            AccountLines + "\r\n" + LetterLines + "\r\n" + Hyphens + "\r\n" + Report(path));

  // A sound key that is not the lawyer's: damaged lawyer's key, account lines in front.
  EXPECT_EQ(PressAnswered(2, {path, Put("other/别人.KEY", MakeKey(9))}),
            std::vector<std::string>{"见证律师的密钥文件损坏！"});
  EXPECT_EQ(Text(ResultsBox), AccountLines + "\r\n\r\n" + Report(path));
}

} // namespace
} // namespace quil::keys::test
