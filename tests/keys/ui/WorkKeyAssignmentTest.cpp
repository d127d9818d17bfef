// The work-key assignment (AssignWorkKeyButton) through the window: what it writes and signs, the
// authorisation end, the year rule against the injected clock, each refusal with the files left
// as they were, the empty password, the management key as its own work key, and files that
// cannot be read or written.
#include "Files.h"
#include "IdentityCommandsSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace quil::keys::test {
namespace {

namespace L = KeyFileLayout;
namespace fs = std::filesystem;
using quil::test::DecodedAssignment;
using quil::test::ShownBox;

// The assignment block is the 96 bytes from AssignedFrom up to AssignedTo: the 48-byte certificate
// comes first, up to AssignmentAt, and the signed assignment fills the second 48 bytes.
constexpr std::size_t AssignedFrom = L::IdentityBlock.offset;      // 11000
constexpr std::size_t AssignedTo = L::IdentityBlock.offset + 96;   // 11096
constexpr std::size_t AssignmentAt = L::IdentityBlock.offset + 48; // 11048

// Built around the path answered for the work key, so the test that goes through a link expects
// the link's path.
std::string Assigned(const std::string &path) { return "已指定 " + path + " 为你的工作密钥"; }

class WorkKeyAssignmentTest : public IdentityCommandsTest {
protected:
  // The decoded assignment in the work key file at path.
  Bytes AssignmentIn(const std::string &path) const {
    // Decoded with the management key, so only an assignment signed by that key decodes to the
    // expected bytes.
    return Decoded(management, Read(path), AssignmentAt);
  }
  Bytes Expected(const Bytes &workKey, std::uint8_t year, std::uint8_t month,
                 std::uint8_t day) const {
    // The expected fields are the work key's fingerprint, 257 and the date the authorisation ends.
    return DecodedAssignment({FingerprintBytes(workKey), 257, year, month, day});
  }
};

TEST_F(WorkKeyAssignmentTest, WritesTheCertificateAndTheSignedAssignmentAndNothingElse) {
  const Bytes certificate = RawCertificate(AccountCertificate(16));
  const std::string id = PutCertificate(certificate);
  const std::vector<std::string> entries = Entries();

  EXPECT_EQ(Assign({managementPath, id, workPath}, ManagementPassword),
            std::vector<std::string>{Assigned(workPath)});

  const Bytes after = Read(workPath);
  // Every byte outside the 96-byte block must equal the original work key.
  ExpectSameOutside(work, after, AssignedFrom, AssignedTo);
  EXPECT_EQ(Bytes(after.begin() + AssignedFrom, after.begin() + AssignmentAt), certificate);
  // Valid until 2030-01-15 under a certificate of 2016: authorised to 2016-12-31.
  EXPECT_EQ(AssignmentIn(workPath), Expected(work, 16, 12, 31));
  // The management key is only read and signs; its file stays untouched.
  EXPECT_EQ(Read(managementPath), management);
  EXPECT_EQ(CheckKeyFile(workPath), KeyCheck::Valid) << "the block lies outside the key's tests";

  const std::vector<ShownBox> asked = FileDialogs();
  // Three file dialogs, in order: the management key, the certificate and the work key. All open
  // in the KEY folder with an empty file name, even the one filtered for .ID files.
  ASSERT_EQ(asked.size(), 3u);
  const std::pair<const char *, const char *> expected[3] = {
      {"*.KEY|*.KEY", "请选择你的管理密钥"},
      {"证书文件  *.ID|*.ID", "请选择你的账号证书"},
      {"*.KEY|*.KEY", "请指定您的工作密钥"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(asked[i].file.FileName, "");
    EXPECT_EQ(asked[i].file.InitDir, program.path().string() + "/KEY/");
    EXPECT_EQ(asked[i].file.Filter, expected[i].first);
    EXPECT_EQ(asked[i].file.DialogTitle, expected[i].second);
  }
  EXPECT_EQ(dialogs.Shown().back().title, "Quilmet");
  EXPECT_EQ(dialogs.Shown().back().icon, platform::BoxIcon::None);
  // The window's mode, texts and loaded key path stay as they were.
  EXPECT_TRUE(window->InEntryMode());
  EXPECT_EQ(Entries(), entries);
  EXPECT_EQ(window->LoadedKeyPath, "");
  EXPECT_TRUE(Shared().EnteredPassword.empty());
}

TEST_F(WorkKeyAssignmentTest, TheAuthorisationEndsAtTheKeysOwnDateOrAtTheEndOfTheCertificatesYear) {
  struct Case {
    KeyDate validUntil;
    std::uint8_t month, day; // of 2016
  };
  // The end date is the earlier of the key's own date and the last day of the certificate's year:
  // 2099-12-31 and 2017-01-01 give 12-31, while 2016-06-30 gives 06-30.
  const Case cases[] = {
      {{2099, 12, 31}, 12, 31}, {{2017, 1, 1}, 12, 31}, {{2016, 12, 31}, 12, 31},
      {{2016, 6, 30}, 6, 30},   {{2016, 1, 1}, 1, 1},
  };
  const std::string id = PutCertificate(RawCertificate(AccountCertificate(16)));
  for (const Case &c : cases) {
    // The trace label is the date as one number, e.g. 2016 * 10000 + 6 * 100 + 30 = 20160630.
    SCOPED_TRACE(c.validUntil.year * 10000 + c.validUntil.month * 100 + c.validUntil.day);
    // The work key is remade with each date and written over the work file, so every case starts
    // from a fresh, unassigned key.
    work = MakeKey(1, "secret", c.validUntil);
    quil::test::WriteFile(workPath, work);
    EXPECT_EQ(Assign({managementPath, id, workPath}, ManagementPassword),
              std::vector<std::string>{Assigned(workPath)});
    EXPECT_EQ(AssignmentIn(workPath), Expected(work, 16, c.month, c.day));
  }
}

TEST_F(WorkKeyAssignmentTest, ACertificateHoldsThroughItsLastYearByTheLocalClock) {
  struct Case {
    platform::LocalTime now;
    std::uint8_t yearByte;
    bool accepted;
  };
  // By the injected clock, year byte 14 holds in 2014 and 13 does not; byte 16 holds at the last
  // second of 2016 and fails on 2017-01-01; byte 255 fails in both 2000 and 1999.
  const Case cases[] = {
      {{2014, 6, 14}, 14, true},
      {{2014, 6, 14}, 13, false},
      {{2016, 12, 31, 23, 59, 59}, 16, true},
      {{2017, 1, 1}, 16, false},
      {{2000, 6, 14}, 255, false},
      {{1999, 12, 31}, 255, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.now.year) + " against " + std::to_string(c.yearByte));
    world.clock.now = c.now;
    // The work key is rewritten because an accepted case has already written its block into the
    // file.
    quil::test::WriteFile(workPath, work);
    const std::string id = PutCertificate(RawCertificate(AccountCertificate(c.yearByte)));
    if (c.accepted) {
      EXPECT_EQ(Assign({managementPath, id, workPath}, ManagementPassword),
                std::vector<std::string>{Assigned(workPath)});
      EXPECT_EQ(AssignmentIn(workPath), Expected(work, c.yearByte, 12, 31));
    } else {
      const auto before = Files();
      // A refused certificate stops the flow after two answers, so no work key and no password are
      // given.
      EXPECT_EQ(Assign({managementPath, id}), std::vector<std::string>{"证书已过有效期"});
      EXPECT_EQ(Files(), before);
    }
  }
}

// Each refusal: its message, no further dialog or prompt, and every file as it was.
TEST_F(WorkKeyAssignmentTest, EachRefusalShowsItsMessageAndWritesNothing) {
  using Self = std::remove_reference_t<decltype(*this)>;
  auto certificate = [](Self &t, const quil::test::CertificateFields &fields) {
    return t.PutCertificate(RawCertificate(fields));
  };
  // Flips the lowest bit of one byte in a copy of the key.
  auto damaged = [](Bytes key, std::size_t offset) {
    key[offset] ^= 1;
    return key;
  };
  struct Case {
    const char *what;
    // The lambda writes whatever files its case needs and returns the answers; it runs before the
    // Files() snapshot, so the refusal is checked against those files.
    std::function<std::vector<std::string>(Self &)> answers; // writes what the case needs
    std::optional<std::string> password;
    std::string message;
  };
  const Case cases[] = {
      {"damaged management key",
       [&](Self &t) {
         return std::vector<std::string>{
             t.Put("KEY/坏.KEY", damaged(t.management, L::InfoDigest.offset))};
       },
       std::nullopt, "您的密钥损坏！无法导入证书"},
      {"certificate of 47 bytes",
       [&](Self &t) {
         Bytes raw = RawCertificate(t.AccountCertificate(16));
         raw.pop_back();
         return std::vector<std::string>{t.managementPath, t.PutCertificate(raw)};
       },
       std::nullopt, "证书损坏，请重新索取（免费）"},
      {"certificate of 49 bytes",
       [&](Self &t) {
         Bytes raw = RawCertificate(t.AccountCertificate(16));
         raw.push_back(0);
         return std::vector<std::string>{t.managementPath, t.PutCertificate(raw)};
       },
       std::nullopt, "证书损坏，请重新索取（免费）"},
      {"certificate of another management key",
       [&](Self &t) {
         return std::vector<std::string>{t.managementPath,
                                         certificate(t, {FingerprintBytes(t.lawyer), 257, 16, 0})};
       },
       std::nullopt, "无法指定工作密钥\r\n账号证书与管理密钥不匹配!"},
      {"a lawyer's certificate",
       [&](Self &t) {
         return std::vector<std::string>{
             t.managementPath, certificate(t, {FingerprintBytes(t.management), 257, 16, 1})};
       },
       std::nullopt, "证书损坏，请重新索取（免费）"},
      {"certificate byte 30 not zero",
       [&](Self &t) {
         Bytes decoded = quil::test::DecodedCertificate(t.AccountCertificate(16));
         decoded[30] = 1;
         return std::vector<std::string>{
             t.managementPath,
             t.PutCertificate(quil::test::Sign(Engine(), quil::test::SystemPrivateKey(), decoded))};
       },
       std::nullopt, "证书损坏，请重新索取（免费）"},
      {"damaged work key",
       [&](Self &t) {
         return std::vector<std::string>{
             t.managementPath, certificate(t, t.AccountCertificate(16)),
             t.Put("KEY/坏.KEY", damaged(t.work, L::SelfSignature.offset))};
       },
       std::nullopt, "您的密钥损坏！无法被指定为工作密钥"},
      {"expired work key",
       [&](Self &t) {
         return std::vector<std::string>{t.managementPath, certificate(t, t.AccountCertificate(16)),
                                         t.Put("KEY/旧.KEY", t.MakeKey(1, "x", {2014, 6, 13}))};
       },
       std::nullopt, "密钥已经过期！无法被指定为工作密钥"},
      {"work key valid only until the year before the certificate's",
       [&](Self &t) {
         return std::vector<std::string>{t.managementPath, certificate(t, t.AccountCertificate(16)),
                                         t.Put("KEY/短.KEY", t.MakeKey(1, "x", {2015, 12, 31}))};
       },
       std::nullopt, "工作密钥的有效期与证书不匹配！无法被指定为工作密钥"},
      {"wrong password",
       [&](Self &t) {
         return std::vector<std::string>{t.managementPath, certificate(t, t.AccountCertificate(16)),
                                         t.workPath};
       },
       std::string("管理口令 "), "您的管理密钥损坏，或者口令错误！"},
      {"damaged masked private key, right password",
       [&](Self &t) {
         t.Put("KEY/管理.KEY", damaged(t.management, L::MaskedPrivateKey.offset + 9));
         return std::vector<std::string>{t.managementPath, certificate(t, t.AccountCertificate(16)),
                                         t.workPath};
       },
       std::string(ManagementPassword), "您的管理密钥损坏，或者口令错误！"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The answers are built first, so the files the case writes are part of before and only the
    // command's own writes would show.
    const std::vector<std::string> answers = c.answers(*this);
    const auto before = Files();
    // New scripted dialogs for each case, so answers and shown boxes left by the previous case do
    // not carry over.
    dialogs = quil::test::ScriptedDialogs();
    EXPECT_EQ(Assign(answers, c.password), std::vector<std::string>{c.message});
    EXPECT_EQ(Files(), before);
    // The management key is written back because the case with a damaged masked key overwrote it
    // in place.
    Put("KEY/管理.KEY", management);
  }
}

TEST_F(WorkKeyAssignmentTest, AnExpiredManagementKeySignsAndAnEmptyPasswordIsOneBlank) {
  // The same private key, so the same fingerprint, under the password " " and expired.
  management = MakeKey(2, " ", {2014, 6, 13});
  quil::test::WriteFile(managementPath, management);
  // An expired management key is still accepted for signing the assignment.
  ASSERT_EQ(CheckKeyFile(managementPath), KeyCheck::Expired);
  const std::string id = PutCertificate(RawCertificate(AccountCertificate(16)));
  // An empty answer at the password prompt unlocks the key protected with a single blank.
  EXPECT_EQ(Assign({managementPath, id, workPath}, ""),
            std::vector<std::string>{Assigned(workPath)});
  EXPECT_EQ(AssignmentIn(workPath), Expected(work, 16, 12, 31));
}

TEST_F(WorkKeyAssignmentTest, TheManagementKeyMayBeItsOwnWorkKey) {
  const std::string id = PutCertificate(RawCertificate(AccountCertificate(16)));
  // Given the same file for both keys, the block is written into the management key and decoded
  // with that same key.
  EXPECT_EQ(Assign({managementPath, id, managementPath}, ManagementPassword),
            std::vector<std::string>{Assigned(managementPath)});
  EXPECT_EQ(AssignmentIn(managementPath), Expected(management, 16, 12, 31));
  ExpectSameOutside(management, Read(managementPath), AssignedFrom, AssignedTo);

  // The key check verifies it: the account lines stand in front of the report.
  EXPECT_TRUE(CheckKey(managementPath).empty());
  EXPECT_TRUE(
      Text(manager::ResultsBox)
          .starts_with("Quilmet账号：257(2016)\r\n工作密钥的授权有效期截止到：2016年12月31日"
                       "\r\n\r\n密钥正常"))
      << Text(manager::ResultsBox);
}

TEST_F(WorkKeyAssignmentTest, BytesBeyondTheKeyPermissionsAndLinksAreKept) {
  // The assignment goes through link.KEY: the block must land in the target, keeping the
  // lengthened bytes, the link, the mode and the folder's list of files.
  const Bytes longer = LengthenWithLink(workPath);
  const std::string link = KeyPath("link.KEY");
  const std::string id = PutCertificate(RawCertificate(AccountCertificate(16)));

  EXPECT_EQ(Assign({managementPath, id, link}, ManagementPassword),
            std::vector<std::string>{Assigned(link)});
  ExpectSameOutside(longer, Read(workPath), AssignedFrom, AssignedTo);
  EXPECT_EQ(AssignmentIn(workPath), Expected(work, 16, 12, 31));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(workPath).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(KeyFolderFiles(),
            (std::set<std::string>{"link.KEY", "张三.KEY", "管理.KEY", "律师.KEY"}))
      << "no temporary is left";
}

TEST_F(WorkKeyAssignmentTest, ACertificatePathThatNamesNoReadableFileIsToldAndTheWindowGoesOn) {
  // A path that does not exist, and a folder whose name ends in .ID, are each reported with the
  // path and the reason, and nothing is written.
  const std::string missing = program / "ID/没有.ID";
  fs::create_directories(program / "ID/folder.ID");
  const auto before = Files();
  EXPECT_EQ(Assign({managementPath, missing}),
            std::vector<std::string>{"无法读取文件：" + missing + "\r\n文件不存在"});
  EXPECT_EQ(Assign({managementPath, program / "ID/folder.ID"}),
            std::vector<std::string>{"无法读取文件：" + (program / "ID/folder.ID") +
                                     "\r\n这是一个文件夹"});
  EXPECT_EQ(Files(), before);

  const std::string id = PutCertificate(RawCertificate(AccountCertificate(16)));
  // After both failures the same window still completes an assignment.
  EXPECT_EQ(Assign({managementPath, id, workPath}, ManagementPassword),
            std::vector<std::string>{Assigned(workPath)});
}

TEST_F(WorkKeyAssignmentTest, AFailedWriteLeavesTheWorkKeyAsItWas) {
  const std::string id = PutCertificate(RawCertificate(AccountCertificate(16)));
  const auto before = Files();
  const auto messages = [&] {
    // The disk-full guard lives only inside the lambda, so the checks below see the disk as usual.
    const quil::test::DiskFullAfter full(1000);
    return Assign({managementPath, id, workPath}, ManagementPassword);
  }();
  EXPECT_EQ(messages, std::vector<std::string>{"无法写入文件：" + workPath + "\r\n磁盘空间不足"});
  EXPECT_EQ(Files(), before) << "the key unchanged, no temporary left";
}

// As the user nobody (the tests may run as root, who may read and write everything): a key file
// that cannot be read and a work key that cannot be written are told with their paths, and
// nothing is written.
TEST_F(WorkKeyAssignmentTest, KeysThatCannotBeReadOrWrittenAreTold) {
  const std::string id = PutCertificate(RawCertificate(AccountCertificate(16)));
  const std::string locked = Put("KEY/锁.KEY", work);
  const auto before = Files();
  // locked gets no permissions at all, and the work key is made read-only for everyone.
  fs::permissions(locked, fs::perms::none);
  fs::permissions(workPath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  OpenFoldersToEveryone();

  // The child drops root rights and returns a distinct code for each step that fails. Steps 1 and
  // 2 pick the unreadable key as the management key and then as the work key; step 3 picks the
  // read-only work key and gets as far as writing it.
  const int code = quil::test::RunInChild([&] {
    quil::test::DropRootRights();
    if (Assign({locked}) !=
        std::vector<std::string>{"无法读取文件：" + locked + "\r\n没有访问权限"})
      return 1;
    if (Assign({managementPath, id, locked}) !=
        std::vector<std::string>{"无法读取文件：" + locked + "\r\n没有访问权限"})
      return 2;
    if (Assign({managementPath, id, workPath}, ManagementPassword) !=
        std::vector<std::string>{"无法写入文件：" + workPath + "\r\n没有访问权限"})
      return 3;
    // A failed gtest check inside the child cannot reach the parent on its own, so it is turned
    // into exit code 4.
    return ::testing::Test::HasFailure() ? 4 : 0;
  });
  EXPECT_EQ(code, 0) << "1, 2: unreadable key; 3: read-only work key; 4: a check in the child";
  // Files() reads every file, so locked is made readable again before the snapshot is compared.
  fs::permissions(locked, fs::perms::owner_read);
  EXPECT_EQ(Files(), before);
}

} // namespace
} // namespace quil::keys::test
