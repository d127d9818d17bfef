// The identity chain at the level of the walk, with certificates and letters issued the way their
// makers issue them, and the key report built on it.
#include "Identity.h"
#include "Issuer.h"
#include "KeyFile.h"
#include "KeyReport.h"
#include "KeySearch.h"
#include "KeysTestSupport.h"
#include "Md5.h"
#include "QuilmetSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace quil::keys::test {
namespace {

namespace L = KeyFileLayout;
namespace fs = std::filesystem;
using quil::test::ReadFile;

// Copies the fingerprint field out of a key record; certificates and assignments name a key by
// these bytes.
Bytes Fingerprint(const Bytes &record) {
  return Bytes(record.begin() + L::KeyFingerprint.offset, record.begin() + L::KeyFingerprint.end());
}

// What a test varies in the block of a work key valid until 2030 (year byte 30).
struct ChainSetup {
  // 257 is 1*255 + 2, the base-255 digits 0, 0, 0, 1, 2.
  std::uint64_t account = 257;
  // Year byte 30 is shown as 2030 in the account lines.
  std::uint8_t year = 30;
  // Flag 2 fails the certificate step; flag 1 passes like 0.
  std::uint8_t certificateFlag = 0;
  bool assignToOtherKey = false;
  bool letter = true;
  std::uint8_t lawyerYear = 30;
  std::uint8_t lawyerFlag = 1;
  // 4'228'250'625 is 255^4, the digits 1, 0, 0, 0, 0.
  std::uint64_t lawyerAccount = 4'228'250'625;
  std::uint64_t statementAccount = 257;
  // Any value other than 0 here makes the check and the report fail with ZeroBytes; the letter
  // loading accepts it.
  std::uint8_t statementByte22 = 0;
  bool alterOpinion = false;
};

class IdentityTest : public KeysTest {
protected:
  void SetUp() override {
    KeysTest::SetUp();
    // Certificates below are signed with the development system key, and this table is the one
    // that key yields through QuKey, as the last test checks.
    const Bytes sysk = ReadFile(QUILMET_SYS_DIR "/sysk");
    std::copy(sysk.begin(), sysk.end(), Shared().SystemPublicTable.begin());
    work = MakeKey(1);
    // Its date is before the fixed clock of 2014-06-14, yet every sound walk still completes.
    management = MakeKey(2, "m", {2013, 12, 31}); // expired: still good for the chain
    lawyer = MakeKey(3, "l");
    // Placed under the program folder so the key search finds both keys without asking anyone.
    managementPath = Put("KEY/账号/管理.KEY", management);
    lawyerPath = Put("KEY/律师.KEY", lawyer);
  }

  Bytes Block(const ChainSetup &setup) const {
    // Seed 2 is the key inside the management record, so the assignment verifies against that
    // record.
    const Bytes managementKey = PrivateKeyFrom(2);
    Bytes block(identity::Size, 0);
    auto put = [&](std::size_t at, const Bytes &record) {
      std::copy(record.begin(), record.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const auto &engine = Engine();
    const Bytes system = quil::test::SystemPrivateKey();
    put(identity::Certificate.offset,
        quil::test::Sign(engine, system,
                         quil::test::DecodedCertificate({Fingerprint(management), setup.account,
                                                         setup.year, setup.certificateFlag})));
    put(identity::Assignment.offset,
        quil::test::Sign(
            engine, managementKey,
            quil::test::DecodedAssignment({Fingerprint(setup.assignToOtherKey ? lawyer : work),
                                           setup.account, setup.year, 6, 30})));
    // Without a letter the letter area of the block stays zero.
    if (!setup.letter)
      return block;
    const Bytes opinion = quil::test::OpinionBytes("  经审核，同意推荐。  ");
    Bytes statement = quil::test::DecodedStatement(opinion, setup.statementAccount, setup.year);
    // DecodedStatement leaves byte 22 zero; the test then overwrites it.
    statement[22] = setup.statementByte22;
    Bytes letter = quil::test::Letter(
        quil::test::Sign(engine, system,
                         quil::test::DecodedCertificate({Fingerprint(lawyer), setup.lawyerAccount,
                                                         setup.lawyerYear, setup.lawyerFlag})),
        quil::test::Sign(engine, PrivateKeyFrom(3), statement), opinion);
    // The opinion comes last in the letter, so this flips its last padding byte. Its MD5 then no
    // longer matches the digest inside the signed statement.
    if (setup.alterOpinion)
      letter.back() ^= 1;
    put(identity::Letter.offset, letter);
    return block;
  }

  // The work key with block written into its identity block.
  Bytes WorkWith(const Bytes &block) const {
    Bytes key = work;
    // Walk passes both this key and the same block on its own.
    std::copy(block.begin(), block.end(), key.begin() + L::IdentityBlock.offset);
    return key;
  }

  ChainOutcome Walk(const ChainSetup &setup, const WalkRules &rules) {
    const Bytes block = Block(setup);
    return WalkIdentityChain(WorkWith(block), block, rules);
  }

  // Records the dialog titles and answers from a script ("" = cancelled).
  struct Chooser {
    std::vector<std::string> titles;
    std::vector<std::string> answers;
    // The function captures this, so the Chooser must outlive every walk that uses it. Answers are
    // used front first; an empty list answers "", which means cancelled.
    std::function<std::string(const std::string &)> Fn() {
      return [this](const std::string &title) {
        titles.push_back(title);
        std::string answer = answers.empty() ? "" : answers.front();
        if (!answers.empty())
          answers.erase(answers.begin());
        return answer;
      };
    }
  };

  Bytes work, management, lawyer;
  std::string managementPath, lawyerPath;
};

struct Expected {
  ChainStep step;
  ChainFault fault;
};

// The walkers differ in three cases. With no letter, the check stops at presence while the others
// fail at the lawyer's certificate. A lawyer's year of 29, or a statement byte 22 of 5, fails the
// check and the report but not the letter loading.
TEST_F(IdentityTest, EachWalkerEndsAtTheRightStep) {
  const Expected complete{ChainStep::Complete, ChainFault::None};
  struct Case {
    const char *name;
    ChainSetup setup;
    Expected check, report, loading;
  };
  // Applies one change to a default setup, so each case names only what it varies.
  auto setup = [](auto change) {
    ChainSetup s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"sound block", {}, complete, complete, complete},
      {"certificate flag 2",
       setup([](ChainSetup &s) { s.certificateFlag = 2; }),
       {ChainStep::Certificate, ChainFault::Damaged},
       {ChainStep::Certificate, ChainFault::Damaged},
       {ChainStep::Certificate, ChainFault::Damaged}},
      {"certificate flag 1 passes step 1", setup([](ChainSetup &s) { s.certificateFlag = 1; }),
       complete, complete, complete},
      {"assignment names another key",
       setup([](ChainSetup &s) { s.assignToOtherKey = true; }),
       {ChainStep::Assignment, ChainFault::Damaged},
       {ChainStep::Assignment, ChainFault::Damaged},
       {ChainStep::Assignment, ChainFault::Damaged}},
      {"no letter",
       setup([](ChainSetup &s) { s.letter = false; }),
       {ChainStep::LetterPresence, ChainFault::Absent},
       {ChainStep::LawyerCertificate, ChainFault::Damaged},
       {ChainStep::LawyerCertificate, ChainFault::Damaged}},
      {"lawyer's year earlier, within the work key",
       setup([](ChainSetup &s) { s.lawyerYear = 29; }),
       {ChainStep::LawyerCertificate, ChainFault::Year},
       {ChainStep::LawyerCertificate, ChainFault::Year},
       complete},
      {"lawyer's year past the work key",
       setup([](ChainSetup &s) { s.lawyerYear = 31; }),
       {ChainStep::LawyerCertificate, ChainFault::Year},
       {ChainStep::LawyerCertificate, ChainFault::Year},
       {ChainStep::LawyerCertificate, ChainFault::Year}},
      {"lawyer's certificate not a lawyer's",
       setup([](ChainSetup &s) { s.lawyerFlag = 0; }),
       {ChainStep::LawyerCertificate, ChainFault::Damaged},
       {ChainStep::LawyerCertificate, ChainFault::Damaged},
       {ChainStep::LawyerCertificate, ChainFault::Damaged}},
      {"statement byte 22",
       setup([](ChainSetup &s) { s.statementByte22 = 5; }),
       {ChainStep::Statement, ChainFault::ZeroBytes},
       {ChainStep::Statement, ChainFault::ZeroBytes},
       complete},
      {"statement for another account",
       setup([](ChainSetup &s) { s.statementAccount = 258; }),
       {ChainStep::Statement, ChainFault::AccountOrYear},
       {ChainStep::Statement, ChainFault::AccountOrYear},
       {ChainStep::Statement, ChainFault::AccountOrYear}},
      {"opinion changed",
       setup([](ChainSetup &s) { s.alterOpinion = true; }),
       {ChainStep::Opinion, ChainFault::DigestDiffers},
       {ChainStep::Opinion, ChainFault::DigestDiffers},
       {ChainStep::Opinion, ChainFault::DigestDiffers}},
  };
  // Nobody has no answers; every key is on disk, so no dialog should open at all.
  Chooser nobody;
  for (const Case &c : cases) {
    const Expected expected[] = {c.check, c.report, c.loading};
    const WalkRules rules[] = {WalkRules::KeyCheck(nobody.Fn()), WalkRules::KeyReport(),
                               WalkRules::LetterLoading(nobody.Fn())};
    const char *walker[] = {"key check", "key report", "letter loading"};
    for (int w = 0; w < 3; ++w) {
      const ChainOutcome out = Walk(c.setup, rules[w]);
      EXPECT_EQ(out.step, expected[w].step) << c.name << ", " << walker[w];
      EXPECT_EQ(out.fault, expected[w].fault) << c.name << ", " << walker[w];
    }
  }
  EXPECT_TRUE(nobody.titles.empty()) << "every key was found by the search";
  EXPECT_TRUE(Shared().ChosenKeyPath.empty()) << "no search leaves a key path behind";
}

TEST_F(IdentityTest, CompleteWalkGivesTheAccountAndLetterLines) {
  const ChainOutcome out = Walk({}, WalkRules::KeyReport());
  ASSERT_TRUE(out.Complete());
  EXPECT_EQ(out.account, 257u);
  EXPECT_EQ(out.lawyerAccount, 4'228'250'625u);
  // 257(2030) comes from the account and year byte; the date comes from the assignment's month and
  // day.
  EXPECT_EQ(out.accountLines,
            "Quilmet账号：257(2030)\r\n工作密钥的授权有效期截止到：2030年6月30日");
  // The opinion is shown without the spaces it was written with.
  EXPECT_EQ(out.letterLines, "律师 4228250625 出具审核意见为：\r\n经审核，同意推荐。");
}

TEST_F(IdentityTest, PresenceDependsOnTheWalker) {
  Bytes block = Block({});
  // With these 16 bytes cleared, the report and the check treat the block as absent. The letter
  // loading treats it as present and fails at the certificate.
  std::fill(block.begin(), block.begin() + 16, 0); // bytes 16..47 stay
  const Bytes key = WorkWith(block);
  EXPECT_EQ(WalkIdentityChain(key, block, WalkRules::KeyReport()).fault, ChainFault::Absent);
  EXPECT_EQ(WalkIdentityChain(key, block, WalkRules::KeyCheck({})).fault, ChainFault::Absent);
  const ChainOutcome loading = WalkIdentityChain(key, block, WalkRules::LetterLoading({}));
  EXPECT_EQ(loading.step, ChainStep::Certificate) << "present for the letter loading, then damaged";
}

TEST_F(IdentityTest, MissingKeysAreAskedForOnlyWhereTheWalkerAsks) {
  fs::remove(managementPath);
  // Clearing the list drops the key the previous search remembered, so the removed file cannot
  // still be found.
  KeyFiles().Clear();
  Chooser chooser;
  // The report asks nobody; the check and the loading name the account in the title.
  EXPECT_EQ(Walk({}, WalkRules::KeyReport()).fault, ChainFault::NotFound);
  EXPECT_EQ(Walk({}, WalkRules::KeyCheck(chooser.Fn())).fault, ChainFault::NotFound);
  EXPECT_EQ(Walk({}, WalkRules::LetterLoading(chooser.Fn())).fault, ChainFault::NotFound);
  // One title each from the check and the loading. Both walks then fail because the empty answer
  // means cancelled.
  EXPECT_EQ(chooser.titles, std::vector<std::string>(2, "请选择账号　257　的管理密钥"));

  // A chosen key must be sound and the one the certificate names.
  const std::string damaged = Put("elsewhere/damaged.KEY", Bytes(65536, 1));
  const std::string other = Put("elsewhere/other.KEY", MakeKey(9));
  const std::string right = Put("elsewhere/right.KEY", management);
  // Each walk uses the next answer: 65536 bytes of 1 are not a valid key, seed 9 is a sound key
  // with another fingerprint, and the last is the right one.
  chooser.answers = {damaged, other, right};
  EXPECT_EQ(Walk({}, WalkRules::KeyCheck(chooser.Fn())).fault, ChainFault::KeyInvalid);
  EXPECT_EQ(Walk({}, WalkRules::KeyCheck(chooser.Fn())).fault, ChainFault::FingerprintDiffers);
  EXPECT_TRUE(Walk({}, WalkRules::KeyCheck(chooser.Fn())).Complete());
}

TEST_F(IdentityTest, MissingLawyerKeyKeepsTheAccountPart) {
  fs::remove(lawyerPath);
  KeyFiles().Clear();
  Chooser chooser;
  const ChainOutcome report = Walk({}, WalkRules::KeyReport());
  EXPECT_EQ(report.step, ChainStep::LawyerKey);
  EXPECT_EQ(report.fault, ChainFault::NotFound);
  // The account part was verified before the walk reached the lawyer's key.
  EXPECT_TRUE(report.AccountVerified());
  Walk({}, WalkRules::KeyCheck(chooser.Fn()));
  Walk({}, WalkRules::LetterLoading(chooser.Fn()));
  // In walk order: the check asks for the key of lawyer account 4228250625, the loading for a
  // management key of account 257.
  EXPECT_EQ(chooser.titles, (std::vector<std::string>{"请选择账号　4228250625　的见证律师的密钥",
                                                      "请选择账号　257　的律师推荐人的管理密钥"}));
}

TEST_F(IdentityTest, GarbageRecordsAndBrokenKeysNeverCrashOrWrite) {
  Bytes block(identity::Size, 0);
  // The pattern i*37+11 fills every byte, so no signature in the block verifies.
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (const auto &rules :
       {WalkRules::KeyCheck({}), WalkRules::KeyReport(), WalkRules::LetterLoading({})})
    EXPECT_FALSE(WalkIdentityChain(WorkWith(block), block, rules).AccountVerified());
  // A sound block still completes after the garbage walks, so they left no state behind.
  EXPECT_TRUE(Walk({}, WalkRules::KeyReport()).Complete());
  EXPECT_EQ(ReadFile(managementPath), management) << "verification never changes a file";
  EXPECT_EQ(ReadFile(lawyerPath), lawyer);

  // A damaged management key in the list is pruned by the search: not found.
  Bytes broken = management;
  // One flipped byte of the user name damages the record. The search drops it from the list,
  // giving NotFound rather than KeyInvalid.
  broken[L::UserName.offset] ^= 1;
  Put("KEY/账号/管理.KEY", broken);
  KeyFiles().Clear();
  EXPECT_EQ(Walk({}, WalkRules::KeyReport()).fault, ChainFault::NotFound);
}

TEST(AccountNumber, FiveBase255Digits) {
  struct Case {
    std::array<std::uint8_t, 5> digits;
    std::uint64_t number;
  };
  // The first digit weighs 255^4. A digit of 255 is read as it stands, so {0,0,0,0,255} and
  // {0,0,0,1,0} both give 255, and five 255s give 255^5 + 255^4 + 255^3 + 255^2 + 255.
  const Case cases[] = {{{0, 0, 0, 1, 2}, 257},
                        {{1, 0, 0, 0, 0}, 4'228'250'625},
                        {{255, 255, 255, 255, 255}, 1'082'448'806'655},
                        {{0, 0, 0, 0, 255}, 255},
                        {{0, 0, 0, 1, 0}, 255}};
  for (const Case &c : cases) {
    Bytes record(48, 0);
    std::copy(c.digits.begin(), c.digits.end(), record.begin() + decoded::Account.offset);
    EXPECT_EQ(AccountNumber(record), c.number);
  }
}

TEST_F(IdentityTest, DevelopmentSystemKeyMatchesTheShippedTableAndDigest) {
  const Bytes sysk = ReadFile(QUILMET_SYS_DIR "/sysk");
  const Bytes system = quil::test::SystemPrivateKey();
  // The shipped table must be what the engine derives from the development private key, and its
  // MD5 must equal the digest in the settings.
  EXPECT_EQ(Engine().Call("QuKey", {&system}), sysk);
  const platform::Md5Digest digest = platform::Md5(sysk);
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), settings::SystemTableDigest.begin()));
}

} // namespace
} // namespace quil::keys::test
