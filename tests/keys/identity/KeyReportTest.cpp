/*
 * Tests DescribeKeyFile, which reads a key file and returns its report text: a status line, a
 * blank line and the holder's detail lines. Account and assignment lines go in front when the
 * identity block holds a chain that checks out, and the lawyer's opinion follows them when a
 * letter is present too. The fixture builds keys with MakeKey and uses Put to write signed records
 * into the identity block of a key's bytes. AssignWorkKey must run before any test that expects
 * account lines, because it also loads the system public table into Shared(). Damaged, short,
 * missing, folder-sized and multi-GiB files are covered as well.
 */
#include "KeyReport.h"
#include "Digests.h"
#include "Identity.h"
#include "Issuer.h"
#include "KeySearch.h"
#include "KeysTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quil::keys::test {
namespace {

namespace L = KeyFileLayout;
namespace fs = std::filesystem;

// Fixture that extends KeysTest with the expected report text and with helpers that build an
// identity chain signed through Engine().
class KeyReportTest : public KeysTest {
protected:
  // The detail lines of the holder every test key has (see KeysTest::Holder).
  static std::string Details(const std::string &path, const std::string &fingerprint,
                             const std::string &validUntil = "2030年1月15日") {
    // The default date is the valid-until date that keys made by MakeKey without a date carry.
    // Lines are joined with CRLF, and the last line has no line break.
    return "　　密钥文件：" + path + "\r\n" + "　　密钥指纹：" + fingerprint + "\r\n" +
           "　　有效期到：" + validUntil + "\r\n" +
           "　　用户信息：用户名称< 张三 >,女, 出生/成立于1980年5月0日\r\n" +
           "　　用户的其他信息:北京; ; x; ; 备注五; ";
  }
  // The fingerprint in the hex form the report prints it in.
  static std::string FingerprintOf(const Bytes &key) {
    return HexForm(FieldOf(std::span<const std::uint8_t>(key), L::KeyFingerprint));
  }
  // The same fingerprint field as raw bytes, which is the form the decoded certificate and
  // assignment records name a key by.
  static Bytes FingerprintBytes(const Bytes &key) {
    return Bytes(key.begin() + L::KeyFingerprint.offset, key.begin() + L::KeyFingerprint.end());
  }
  // at is counted from the start of the identity block, so identity::Certificate.offset and
  // identity::Letter.offset can be passed directly. The using line below brings back KeysTest's
  // file-writing Put overloads, which this declaration would otherwise hide.
  static void Put(Bytes &work, std::size_t at, const Bytes &record) {
    std::copy(record.begin(), record.end(), work.begin() + L::IdentityBlock.offset + at);
  }
  using KeysTest::Put;

  // Loads the system table and gives work an account certificate naming management's key (made
  // from managementSeed) and a work-key assignment signed with it: account 12 until 2028-01-02.
  void AssignWorkKey(Bytes &work, const Bytes &management, std::uint8_t managementSeed) {
    // Copies the shipped system public table into the shared state; it is the counterpart of the
    // SystemPrivateKey that signs the certificate below.
    const Bytes sysk = quil::test::ReadFile(QUILMET_SYS_DIR "/sysk");
    std::copy(sysk.begin(), sysk.end(), Shared().SystemPublicTable.begin());
    // Certificate fields are the management fingerprint, account 12, year byte 28 (the last valid
    // year minus 2000, so 2028) and lawyer flag 0. This gives the "12(2028)" in AccountLines.
    Put(work, identity::Certificate.offset,
        quil::test::Sign(
            Engine(), quil::test::SystemPrivateKey(),
            quil::test::DecodedCertificate({FingerprintBytes(management), 12, 28, 0})));
    // Signed with the private key of the same seed as management, for the work key's fingerprint;
    // year byte 28, month 1 and day 2 give "2028年1月2日".
    Put(work, identity::Assignment.offset,
        quil::test::Sign(Engine(), PrivateKeyFrom(managementSeed),
                         quil::test::DecodedAssignment({FingerprintBytes(work), 12, 28, 1, 2})));
  }
  // The account and assignment lines every chain built by AssignWorkKey produces.
  inline static const std::string AccountLines =
      "Quilmet账号：12(2028)\r\n工作密钥的授权有效期截止到：2028年1月2日";
};

// The file name "张三(2)" still gives the plain status, because the name only has to begin with the
// user name.
TEST_F(KeyReportTest, PlainKeyReport) {
  const Bytes key = MakeKey(1);
  const std::string path = Put("KEY/张三(2).KEY", key);
  EXPECT_EQ(DescribeKeyFile(path), "密钥正常\r\n\r\n" + Details(path, FingerprintOf(key)));
}

// An expired valid-until date changes only the date line, not the status.
TEST_F(KeyReportTest, ExpiredKeyIsReportedSoundWithItsDate) {
  const Bytes key = MakeKey(1, "p", {2014, 6, 13}); // the test clock says 2014-06-14
  const std::string path = Put("KEY/张三.KEY", key);
  EXPECT_EQ(DescribeKeyFile(path),
            "密钥正常\r\n\r\n" + Details(path, FingerprintOf(key), "2014年6月13日"));
}

TEST_F(KeyReportTest, StatusComparesTheFileNameWithTheUserNameExactly) {
  struct Case {
    std::string userName, fileName;
    bool matches;
  };
  // Read together, the cases show a case-sensitive prefix test: "abcdef" matches "abc", "ABC" does
  // not, and an empty user name matches any file name.
  const Case cases[] = {{"张三", "张三(2).KEY", true},
                        {"张三", "李四.KEY", false},
                        {"abc", "ABC.KEY", false},
                        {"abc", "abcdef.KEY", true},
                        {"", "anything.KEY", true}};
  for (const Case &c : cases) {
    HolderFields holder = Holder();
    holder.UserName = c.userName;
    const std::string path =
        Put("KEY/" + c.fileName, BuildKeyRecord(holder, PrivateKeyFrom(4), "p"));
    const std::string report = DescribeKeyFile(path);
    EXPECT_TRUE(
        report.starts_with(c.matches ? "密钥正常\r\n" : "密钥正常，但文件名与用户名不匹配！\r\n"))
        << c.userName << " in " << c.fileName;
    // Each case writes a differently named file, so removing it keeps earlier cases' keys out of
    // the KEY folder.
    fs::remove(path);
  }
}

TEST_F(KeyReportTest, DamagedShortOrMissingFilesGiveNothing) {
  Bytes key = MakeKey(1);
  const std::string path = Put("KEY/张三.KEY", key);
  const std::string sound = DescribeKeyFile(path);

  struct Case {
    const char *what;
    std::size_t offset;
    bool emptiesReport;
  };
  // Changes to the remarks, or to identity bytes past the certificate, leave the report unchanged.
  // Changes to the user name, the valid-until date or the public table empty the report.
  const Case cases[] = {
      {"remarks", L::KeyRemarks.offset + 5, false},
      {"identity block beyond the certificate", L::IdentityBlock.offset + 500, false},
      {"user name", L::UserName.offset, true},
      {"valid-until date", L::ValidUntil.offset, true},
      {"public table", L::PublicTable.offset + 100, true}};
  for (const Case &c : cases) {
    Bytes changed = key;
    // XOR with 0x5A always changes the byte, whatever it held before.
    changed[c.offset] ^= 0x5A;
    Put("KEY/张三.KEY", changed);
    EXPECT_EQ(DescribeKeyFile(path), c.emptiesReport ? "" : sound) << c.what;
  }
  // Dropping the last byte is enough for the report to be empty.
  Put("KEY/short.KEY", Bytes(key.begin(), key.end() - 1));
  EXPECT_EQ(DescribeKeyFile(program / "KEY/short.KEY"), "");
  EXPECT_EQ(DescribeKeyFile(program / "KEY/none.KEY"), "");
  EXPECT_FALSE(fs::exists(program / "KEY/none.KEY")) << "the report creates no file";
  EXPECT_EQ(DescribeKeyFile(program / "KEY"), "") << "a folder is no key file";
}

// Walks the chain in three states: without a letter, with a letter, and with the management key no
// longer findable.
TEST_F(KeyReportTest, IdentityLinesGoInFront) {
  const auto &engine = Engine();
  const Bytes system = quil::test::SystemPrivateKey();
  Bytes work = MakeKey(1);
  const Bytes management = MakeKey(2);
  const Bytes lawyer = MakeKey(3);
  Put("KEY/m.KEY", management);
  Put("KEY/l.KEY", lawyer);
  AssignWorkKey(work, management, 2);
  const std::string path = Put("KEY/张三.KEY", work);
  const std::string plain = "密钥正常\r\n\r\n" + Details(path, FingerprintOf(work));
  // With no letter, the account lines are followed by a blank line and then the plain report.
  EXPECT_EQ(DescribeKeyFile(path), AccountLines + "\r\n\r\n" + plain) << "no letter";

  const Bytes opinion = quil::test::OpinionBytes("同意");
  // The lawyer's certificate (account 99, year byte 28, flag 1) is signed by the system key. The
  // statement over the opinion, account 12 and year byte 28 is signed by the lawyer's key, which
  // uses seed 3 like MakeKey(3).
  Put(work, identity::Letter.offset,
      quil::test::Letter(
          quil::test::Sign(engine, system,
                           quil::test::DecodedCertificate({FingerprintBytes(lawyer), 99, 28, 1})),
          quil::test::Sign(engine, PrivateKeyFrom(3),
                           quil::test::DecodedStatement(opinion, 12, 28)),
          opinion));
  Put("KEY/张三.KEY", work);
  // The blank padding of the 808-byte opinion does not appear in the text; only "同意" shows.
  EXPECT_EQ(DescribeKeyFile(path),
            AccountLines + "\r\n律师 99 出具审核意见为：\r\n同意\r\n\r\n" + plain);
  // Producing a report does not make the key the chosen one.
  EXPECT_TRUE(Shared().ChosenKeyPath.empty());

  fs::remove(program / "KEY/m.KEY");
  // Clears the list of found key files, so the deleted management key cannot still be found
  // through it. Without it, all identity lines disappear, the letter's included.
  KeyFiles().Clear();
  EXPECT_EQ(DescribeKeyFile(path), plain) << "management key not in the list";
}

// Key files of several GiB (sparse: they take no room) are read only as far as the key goes, so
// the report and its identity chain work in a process whose address space cannot grow by a GiB.
TEST_F(KeyReportTest, HugeKeyFilesAreReadOnlyAsFarAsTheKeyGoes) {
  // Both files grow to 4 << 30 = 4294967296 bytes. Only the child process, limited to 1 << 30
  // bytes of address space, runs the report; it exits with 0 when the text matches, and the limit
  // does not touch the test process.
  Bytes work = MakeKey(1);
  const Bytes management = MakeKey(2);
  AssignWorkKey(work, management, 2);
  const std::string managementPath = Put("KEY/m.KEY", management);
  const std::string path = Put("KEY/张三.KEY", work);
  for (const std::string &file : {managementPath, path})
    fs::resize_file(file, std::uintmax_t{4} << 30);
  const std::string expected =
      AccountLines + "\r\n\r\n密钥正常\r\n\r\n" + Details(path, FingerprintOf(work));
  const int code = quil::test::RunInChild([&] {
    quil::test::LimitAddressSpace(std::size_t{1} << 30);
    return DescribeKeyFile(path) == expected ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

} // namespace
} // namespace quil::keys::test
