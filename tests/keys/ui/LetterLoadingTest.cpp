// The letter loading (LoadLetterButton) through the window: what it writes, each refusal with the
// files left as they were, letters that it loads and the key check then refuses, keys asked for
// when the key search does not find them, files that cannot be read or written; and the whole way
// from a plain key to a key check that shows the account and the letter.
#include "Files.h"
#include "IdentityCommandsSupport.h"
#include "KeySearch.h"

#include <filesystem>
#include <functional>

namespace quil::keys::test {
namespace {

namespace L = KeyFileLayout;
namespace fs = std::filesystem;
using quil::test::DecodedAssignment;
using quil::test::ShownBox;

// The letter occupies 12000 − 11096 = 904 bytes; the refusal cases with 903 and 905 bytes lie on
// either side of that length.
constexpr std::size_t LetterFrom = L::IdentityBlock.offset + 96; // 11096
constexpr std::size_t LetterTo = L::IdentityBlock.end();         // 12000
// The single message of a successful load.
const std::vector<std::string> Loaded = {"荐函装载完毕"};
// A line of 45 hyphens that the key check shows after the letter lines.
const std::string Rule(45, '-');
// The lines that the key check shows for the fixture's default letter.
const std::string LetterLines = "律师 4228250625 出具审核意见为：\r\n经审核，同意推荐。";

// For (257, 2025) this gives the account line "…257(2025)", followed by the line with the work
// key's expiry at the end of 2025.
std::string AccountLines(std::uint64_t account, int year) {
  const std::string y = std::to_string(year);
  return "Quilmet账号：" + std::to_string(account) + "(" + y + ")\r\n" +
         "工作密钥的授权有效期截止到：" + y + "年12月31日";
}

// A work key of account 257 (certificate and assignment of 2025) in KEY/张三.KEY.
class LetterLoadingTest : public IdentityCommandsTest {
protected:
  // Every test starts with the work key already assigned and written to workPath, so loading a
  // letter has an identity block to check against.
  void SetUp() override {
    IdentityCommandsTest::SetUp();
    AssignDirectly(work);
    quil::test::WriteFile(workPath, work);
  }

  // work with its account certificate or its assignment replaced.
  Bytes WorkWithRecord(std::size_t offset, const Bytes &raw) const {
    Bytes key = work;
    std::copy(raw.begin(), raw.end(),
              key.begin() + static_cast<std::ptrdiff_t>(L::IdentityBlock.offset + offset));
    return key;
  }
  // The letter bytes 11096..11999 of the key file at path.
  static Bytes LetterIn(const std::string &path) {
    const Bytes key = Read(path);
    // Only the letter's slice of the file is returned, for comparison with the bytes that were
    // loaded.
    return Bytes(key.begin() + LetterFrom, key.begin() + LetterTo);
  }
  Bytes SignedAssignment(const quil::test::AssignmentFields &fields) const {
    // Signs the decoded fields with the fixture's PrivateKeyFrom(2), so an assignment can be made
    // to name another key or year.
    return quil::test::Sign(Engine(), PrivateKeyFrom(2), DecodedAssignment(fields));
  }
};

TEST_F(LetterLoadingTest, CopiesTheLetterIntoBytes11096To11999AndNothingElse) {
  const Bytes letter = LetterBytes();
  const std::string ca = PutLetter(letter);
  // A snapshot of the entries, to show that the load adds none.
  const std::vector<std::string> entries = Entries();

  // Load answers the file dialogs in order: first the letter, then the work key.
  EXPECT_EQ(Load({ca, workPath}), Loaded);
  const Bytes after = Read(workPath);
  // Outside bytes 11096 to 11999, the file must match the key from before the load.
  ExpectSameOutside(work, after, LetterFrom, LetterTo);
  EXPECT_EQ(LetterIn(workPath), letter);
  EXPECT_EQ(CheckKeyFile(workPath), KeyCheck::Valid);

  const std::vector<ShownBox> asked = FileDialogs();
  // Only two dialogs appear, because the key search found both the management key and the lawyer's
  // key.
  ASSERT_EQ(asked.size(), 2u) << "both keys were found by the key search";
  EXPECT_EQ(asked[0].file.Filter, "荐函  *.ca|*.ca");
  EXPECT_EQ(asked[0].file.DialogTitle, "请选择你的律师推荐函");
  EXPECT_EQ(asked[1].file.Filter, "*.KEY|*.KEY");
  EXPECT_EQ(asked[1].file.DialogTitle, "请选择你的工作密钥");
  for (const ShownBox &dialog : asked) {
    EXPECT_EQ(dialog.file.FileName, "");
    EXPECT_EQ(dialog.file.InitDir, program.path().string() + "/KEY/");
  }
  EXPECT_EQ(dialogs.Shown().back().title, "Quilmet");
  EXPECT_EQ(Entries(), entries);
  // Loading a letter leaves the window's loaded key and the shared chosen key untouched.
  EXPECT_EQ(window->LoadedKeyPath, "");
  EXPECT_TRUE(Shared().ChosenKeyPath.empty());

  // Loading again replaces the letter.
  const Bytes other = LetterBytes({.lawyerYear = 24});
  EXPECT_EQ(Load({PutLetter(other), workPath}), Loaded);
  EXPECT_EQ(LetterIn(workPath), other);
}

// Each refusal: its message, and every file as it was.
TEST_F(LetterLoadingTest, EachRefusalShowsItsMessageAndWritesNothing) {
  using Self = std::remove_reference_t<decltype(*this)>;
  const std::string ManagementFault = "工作密钥指定书错误\r\n无法加载身份认证信息！";
  const std::string StatementFault = "工作密钥与推荐书不匹配，\r\n无法加载身份认证信息！";
  const std::string LetterFault = "推荐函错误，\r\n无法加载身份认证信息！";
  // A letter with setup for the fixture's work key.
  auto letter = [](const LetterSetup &setup) {
    return [setup](Self &t) {
      return std::vector<std::string>{t.PutLetter(t.LetterBytes(setup)), t.workPath};
    };
  };
  // The fixture's letter for a work key of these bytes.
  auto workKey = [](std::function<Bytes(Self &)> make) {
    return [make](Self &t) {
      return std::vector<std::string>{t.PutLetter(t.LetterBytes()), t.Put("KEY/工作.KEY", make(t))};
    };
  };
  auto sized = [](std::size_t size) {
    return [size](Self &t) {
      Bytes bytes = t.LetterBytes();
      // resize truncates, or pads with spaces, to lengths just below and just above the 904 bytes
      // the slot holds.
      bytes.resize(size, ' ');
      return std::vector<std::string>{t.PutLetter(bytes), t.workPath};
    };
  };
  struct Case {
    const char *what;
    std::function<std::vector<std::string>(Self &)> answers; // writes what the case needs
    std::string message;
  };
  const Case cases[] = {
      {"letter of 903 bytes", sized(903), "您的律师推荐信损坏，请重新索取"},
      {"letter of 905 bytes", sized(905), "您的律师推荐信损坏，请重新索取"},
      {"damaged work key", workKey([](Self &t) {
         Bytes key = t.work;
         // Flipping one bit of the user name breaks the key's integrity, so the key is refused
         // before anything is read from its identity block.
         key[L::UserName.offset] ^= 1;
         return key;
       }),
       "您的密钥损坏！"},
      {"no identity block", workKey([](Self &t) { return t.MakeKey(4); }),
       "请先指定该公钥为工作密钥"},
      {"block bytes 0..15 zero, 16..47 not: present, not a certificate",
       workKey([](Self &t) { return t.WorkWithRecord(0, Bytes(16, 0)); }), "账号证书损坏！"},
      {"certificate flag 2", workKey([](Self &t) {
         return t.WorkWithRecord(0, RawCertificate({FingerprintBytes(t.management), 257, 25, 2}));
       }),
       "账号证书损坏！"},
      {"assignment naming another key", workKey([](Self &t) {
         return t.WorkWithRecord(48,
                                 t.SignedAssignment({FingerprintBytes(t.lawyer), 257, 25, 12, 31}));
       }),
       ManagementFault},
      {"assignment of another year", workKey([](Self &t) {
         return t.WorkWithRecord(48,
                                 t.SignedAssignment({FingerprintBytes(t.work), 257, 26, 12, 31}));
       }),
       ManagementFault},
      {"an account's certificate in place of the lawyer's", letter({.lawyerFlag = 0}),
       "律师推荐函损坏！"},
      {"lawyer's certificate beyond the work key's year", letter({.lawyerYear = 31}),
       "律师推荐函与工作密钥的有效期不匹配，无法加载！"},
      {"statement for another account", letter({.statementAccount = 258}), StatementFault},
      {"statement of another year", letter({.statementYear = 26}), StatementFault},
      {"statement byte 24 not zero", letter({.statementByte = 24}), LetterFault},
      {"one opinion byte changed", letter({.alterOpinion = true}), LetterFault},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The case's files are written before the snapshot, so the comparison below covers only what
    // Load might change.
    const std::vector<std::string> answers = c.answers(*this);
    const auto before = Files();
    EXPECT_EQ(Load(answers), std::vector<std::string>{c.message});
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(LetterLoadingTest, LettersThatOnlyTheKeyCheckRefusesAreLoaded) {
  struct Case {
    const char *what;
    LetterSetup setup;
    std::string keyCheckMessage;
  };
  const Case cases[] = {
      {"statement byte 22 not zero", {.statementByte = 22}, "律师见证文件损坏！"},
      {"statement byte 23 not zero", {.statementByte = 23}, "律师见证文件损坏！"},
      {"lawyer's certificate of 2020, the account's of 2025",
       {.lawyerYear = 20},
       "见证律师的密钥文件损坏！"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load({PutLetter(LetterBytes(c.setup)), workPath}), Loaded);
    EXPECT_EQ(CheckKey(workPath), std::vector<std::string>{c.keyCheckMessage});
    // Even though the letter is refused, the results box still begins with the account lines, then
    // a blank line and the normal-key line.
    EXPECT_TRUE(
        Text(manager::ResultsBox).starts_with(AccountLines(257, 2025) + "\r\n\r\n密钥正常"));
  }
}

TEST_F(LetterLoadingTest, AnExpiredWorkKeyTakesALetter) {
  // A key whose validity ended in 2014, and was assigned for year 14, is Expired but still takes a
  // letter of the same years.
  work = MakeKey(1, "secret", {2014, 6, 13});
  AssignDirectly(work, 14);
  quil::test::WriteFile(workPath, work);
  ASSERT_EQ(CheckKeyFile(workPath), KeyCheck::Expired);
  const Bytes letter = LetterBytes({.lawyerYear = 14, .statementYear = 14});
  EXPECT_EQ(Load({PutLetter(letter), workPath}), Loaded);
  EXPECT_EQ(LetterIn(workPath), letter);
}

TEST_F(LetterLoadingTest, CancellingEitherDialogEndsSilently) {
  const std::string ca = PutLetter(LetterBytes());
  const auto before = Files();
  // An empty answer cancels the dialog. Cancelling at either step shows nothing and writes
  // nothing.
  EXPECT_TRUE(Load({""}).empty());
  EXPECT_TRUE(Load({ca, ""}).empty());
  EXPECT_EQ(Files(), before);
}

// The management key and the lawyer's key outside KEY: asked for by a dialog whose title names
// the work key's account; cancelling it ends silently, a wrong or damaged choice is refused.
TEST_F(LetterLoadingTest, KeysThatTheSearchDoesNotFindAreAskedFor) {
  struct Which {
    const char *what;
    std::string *path;
    const Bytes *key;
    std::string title;
    std::string damagedMessage;
  };
  const Which keys[] = {
      {"management key", &managementPath, &management, "请选择账号　257　的管理密钥",
       "该账户的管理密钥损坏！\r\n无法加载身份认证信息！"},
      {"lawyer's key", &lawyerPath, &lawyer, "请选择账号　257　的律师推荐人的管理密钥",
       "该律师的管理密钥损坏！\r\n无法加载身份认证信息！"},
  };
  const std::string ca = PutLetter(LetterBytes());
  const std::string wrong = Put("other/别人.KEY", MakeKey(9));
  for (const Which &which : keys) {
    SCOPED_TRACE(which.what);
    // The key is removed and the key search's cache cleared, so the search no longer finds it and
    // a third dialog asks for it.
    fs::remove(*which.path);
    KeyFiles().Clear();
    const std::string elsewhere = Put("other/moved.KEY", *which.key);
    Bytes broken = *which.key;
    // Flipping one bit of the info digest makes the moved copy count as damaged.
    broken[L::InfoDigest.offset] ^= 1;
    const std::string brokenPath = Put("other/坏.KEY", broken);
    const auto before = Files();

    dialogs = quil::test::ScriptedDialogs();
    // A third, empty answer cancels the dialog that asks for the missing key.
    EXPECT_TRUE(Load({ca, workPath, ""}).empty());
    const std::vector<ShownBox> asked = FileDialogs();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].file.DialogTitle, which.title);
    EXPECT_EQ(asked[2].file.Filter, "*.KEY|*.KEY");
    EXPECT_EQ(asked[2].file.InitDir, program.path().string() + "/KEY/");
    EXPECT_EQ(asked[2].file.FileName, "");
    // A readable key that does not match is refused with its own message, before any damage check.
    EXPECT_EQ(Load({ca, workPath, wrong}), std::vector<std::string>{"管理密钥选择错误，不匹配"});
    EXPECT_EQ(Load({ca, workPath, brokenPath}), std::vector<std::string>{which.damagedMessage});
    EXPECT_EQ(Files(), before);

    EXPECT_EQ(Load({ca, workPath, elsewhere}), Loaded);
    // The work key and the moved key are put back and the cache is cleared, so the next iteration
    // starts from the fixture's state.
    quil::test::WriteFile(workPath, work);
    fs::rename(elsewhere, *which.path);
    KeyFiles().Clear();
  }
}

TEST_F(LetterLoadingTest, ALetterPathThatNamesNoReadableFileIsToldAndTheWindowGoesOn) {
  const std::string missing = program / "函/没有.ca";
  fs::create_directories(program / "函/folder.ca");
  const auto before = Files();
  EXPECT_EQ(Load({missing, workPath}),
            std::vector<std::string>{"无法读取文件：" + missing + "\r\n文件不存在"});
  // A path that names a folder gets its own reason in the message.
  EXPECT_EQ(Load({program / "函/folder.ca", workPath}),
            std::vector<std::string>{"无法读取文件：" + (program / "函/folder.ca") +
                                     "\r\n这是一个文件夹"});
  EXPECT_EQ(Files(), before);
  // After both failures the window still loads a good letter.
  EXPECT_EQ(Load({PutLetter(LetterBytes()), workPath}), Loaded);
}

TEST_F(LetterLoadingTest, BytesBeyondTheKeyAndPermissionsAreKeptAndAFailedWriteChangesNothing) {
  const Bytes longer = LengthenWithLink(workPath);
  const Bytes letter = LetterBytes();
  const std::string ca = PutLetter(letter);

  const auto before = Files();
  const auto messages = [&] {
    // The disk-full limit lasts only for this lambda, so the second load below writes normally.
    const quil::test::DiskFullAfter full(1000);
    return Load({ca, workPath});
  }();
  EXPECT_EQ(messages, std::vector<std::string>{"无法写入文件：" + workPath + "\r\n磁盘空间不足"});
  EXPECT_EQ(Files(), before) << "the key unchanged, no temporary left";

  EXPECT_EQ(Load({ca, workPath}), Loaded);
  const Bytes after = Read(workPath);
  // The extra bytes past the key survive the rewrite, and so does the file's permission set.
  ExpectSameOutside(longer, after, LetterFrom, LetterTo);
  EXPECT_EQ(LetterIn(workPath), letter);
  EXPECT_EQ(fs::status(workPath).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// As the user nobody (the tests may run as root, who may read and write everything).
TEST_F(LetterLoadingTest, FilesThatCannotBeReadOrWrittenAreToldAndNothingIsWritten) {
  const std::string ca = PutLetter(LetterBytes());
  const std::string lockedLetter = PutLetter(LetterBytes(), "锁.ca");
  const std::string lockedWork = Put("KEY/锁.KEY", work);
  const auto before = Files();
  // All rights are removed from the locked letter, the locked work key and the management key; the
  // work key itself becomes read-only.
  for (const std::string &path : {lockedLetter, lockedWork, managementPath})
    fs::permissions(path, fs::perms::none);
  fs::permissions(workPath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The folders are opened to everyone so that the dropped user can still reach the files.
  OpenFoldersToEveryone();
  const std::string Unreadable = "\r\n没有访问权限";

  // Each check runs in a child process that gives up root. Its exit code names the first step that
  // failed, and 5 means some EXPECT failed inside the child.
  const int code = quil::test::RunInChild([&] {
    quil::test::DropRootRights();
    if (Load({lockedLetter, workPath}) !=
        std::vector<std::string>{"无法读取文件：" + lockedLetter + Unreadable})
      return 1;
    if (Load({ca, lockedWork}) !=
        std::vector<std::string>{"无法读取文件：" + lockedWork + Unreadable})
      return 2;
    // The key search passes over a key it cannot open; chosen, it is told.
    if (Load({ca, workPath, managementPath}) !=
        std::vector<std::string>{"无法读取文件：" + managementPath + Unreadable})
      return 3;
    return ::testing::Test::HasFailure() ? 5 : 0;
  });
  EXPECT_EQ(code, 0) << "1: letter, 2: work key, 3: management key unreadable; 5: a check";

  // A read-only work key, with the management key readable again.
  fs::permissions(managementPath,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The cache is cleared so the now readable management key is found again by the search.
  KeyFiles().Clear();
  const int readOnly = quil::test::RunInChild([&] {
    quil::test::DropRootRights();
    return Load({ca, workPath}) ==
                   std::vector<std::string>{"无法写入文件：" + workPath + "\r\n没有访问权限"}
               ? 0
               : 1;
  });
  EXPECT_EQ(readOnly, 0);
  for (const std::string &path : {lockedLetter, lockedWork})
    fs::permissions(path, fs::perms::owner_read);
  EXPECT_EQ(Files(), before);
}

// From a plain key to a key check that shows the account and the letter; assigning again keeps
// the letter, which is then verified against the new assignment.
TEST_F(IdentityCommandsTest, AssignThenLoadThenTheKeyCheckShowsAccountAndLetter) {
  // An account certificate for 2025, assigned through the window instead of directly.
  const std::string id = PutCertificate(RawCertificate(AccountCertificate(25)));
  ASSERT_EQ(Assign({managementPath, id, workPath}, ManagementPassword),
            std::vector<std::string>{"已指定 " + workPath + " 为你的工作密钥"});
  const Bytes letter = LetterBytes();
  ASSERT_EQ(Load({PutLetter(letter), workPath}), Loaded);

  EXPECT_TRUE(CheckKey(workPath).empty());
  const std::string report = "密钥正常\r\n\r\n　　密钥文件：" + workPath + "\r\n";
  EXPECT_TRUE(Text(manager::ResultsBox)
                  .starts_with(AccountLines(257, 2025) + "\r\n" + LetterLines + "\r\n" + Rule +
                               "\r\n" + report))
      << Text(manager::ResultsBox);

  // A new certificate for another account: only bytes 11000..11095 change, and the letter, made
  // for account 257, no longer verifies.
  const Bytes assigned = Read(workPath);
  const std::string other =
      PutCertificate(RawCertificate({FingerprintBytes(management), 258, 25, 0}), "另.ID");
  ASSERT_EQ(Assign({managementPath, other, workPath}, ManagementPassword),
            std::vector<std::string>{"已指定 " + workPath + " 为你的工作密钥"});
  // Assigning again changes only bytes 11000 to 11095, the certificate record; the assignment and
  // the letter stay.
  ExpectSameOutside(assigned, Read(workPath), L::IdentityBlock.offset,
                    L::IdentityBlock.offset + 96);
  // The letter was made for account 257, so against account 258 the check refuses it, while the
  // report still shows the new account lines.
  EXPECT_EQ(CheckKey(workPath), std::vector<std::string>{"律师见证文件损坏！"});
  EXPECT_TRUE(Text(manager::ResultsBox).starts_with(AccountLines(258, 2025) + "\r\n\r\n" + report));
}

} // namespace
} // namespace quil::keys::test
