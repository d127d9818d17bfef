// Key generation (GenerateButton in entry mode) through the window: the refusals in their
// order, the record it writes, the cleaned name and the lengths, both key-source modes, the file
// name rule with the stamped path, failed writes, and a second click during a generation.
#include "KeyGeneration.h"
#include "AnsiCodePage.h"
#include "Digests.h"
#include "Files.h"
#include "KeyManagerSupport.h"
#include "KeySearch.h"

#include <QRadioButton>

#include <sys/stat.h>

#include <filesystem>

namespace quil::keys::test {
namespace {

namespace L = KeyFileLayout;
namespace T = KeyGenerationTexts;
namespace fs = std::filesystem;
using namespace manager;

// The second and later files of the same name insert this text, with two blanks on each side,
// before .KEY.
const std::string Stamp = "2014-6-14 12-00-00"; // the fixed clock in the default date-time text
// Generating while the user-name box still holds this prompt shows this same text as the refusal.
const std::string Prompt1 = "请输入用户名（必选项，不得含有怪异字符）";
// Likewise for the password box: the prompt, and also an empty password, are refused with this
// text.
const std::string Prompt8 = "请输入密钥保护口令（必选项，不得为空）";

// Raw field bytes as a std::string, so they compare directly with Padded and with literals;
// offsets are cast for iterator arithmetic.
std::string Field(const Bytes &key, keys::Field field) {
  return std::string(key.begin() + static_cast<std::ptrdiff_t>(field.offset),
                     key.begin() + static_cast<std::ptrdiff_t>(field.end()));
}

// text as ANSI bytes padded with blanks to the field's width.
std::string Padded(const std::string &text, keys::Field field) {
  const Bytes ansi = platform::ToAnsiBytes(text);
  std::string padded(ansi.begin(), ansi.end());
  // resize fills with blanks. For example, Padded("x", OtherInfo4) is "x" followed by size - 1
  // blanks.
  padded.resize(field.size, ' ');
  return padded;
}

class KeyGenerationTest : public KeyManagerTest {
protected:
  // Presses GenerateButton and returns the messages it showed.
  std::vector<std::string> Generate() { return PressAnswered(6); }
  // n counts from 1; the option's object name is KeyManagerOptionNames[n - 1].
  void SelectHolderKind(int n) {
    window->findChild<QRadioButton *>(QString::fromLatin1(KeyManagerOptionNames[n - 1]))
        ->setChecked(true);
  }
  const std::vector<std::string> Done{"密钥制作完成"};
};

TEST_F(KeyGenerationTest, EachRefusalInItsOrderWritesNothingAndChangesNoBox) {
  struct Case {
    const char *what;
    std::vector<std::pair<Box, std::string>> entries;
    std::string message;
  };
  // 101 single-byte characters, one over the 100-byte limit.
  const std::string name101(101, 'n');
  // 51 two-byte ANSI characters make 102 bytes, over the 100-byte limit though only 51 characters
  // long.
  std::string zhang51;
  for (int i = 0; i < 51; ++i)
    zhang51 += "张";
  // Each case passes every earlier check, so its message shows which check fires first. The
  // 101-byte name without a password still gets the length message, so the name is checked before
  // the password prompt. The 99 + "**" name shows that the length counts the typed text, not the
  // cleaned one.
  const Case cases[] = {
      {"the user name box holds its prompt; so does the password box", {}, Prompt1},
      {"only removed characters",
       {{UserNameBox, "???"}, {PasswordOrRemarksBox, "pw"}},
       "请输入用户名!"},
      {"only blanks and removed characters",
       {{UserNameBox, "  /:  "}, {PasswordOrRemarksBox, "pw"}},
       "请输入用户名!"},
      {"51 two-byte characters",
       {{UserNameBox, zhang51}, {PasswordOrRemarksBox, "pw"}},
       "用户名长度超过了一百个字节！"},
      {"101 bytes, before the password's prompt",
       {{UserNameBox, name101}},
       "用户名长度超过了一百个字节！"},
      {"99 bytes and two stars: cleaned it passes, as typed it does not",
       {{UserNameBox, std::string(99, 'a') + "**"}, {PasswordOrRemarksBox, "pw"}},
       "用户名长度超过了一百个字节！"},
      {"the password box holds its prompt", {{UserNameBox, "张三"}}, Prompt8},
      {"other information 1 of 101 bytes",
       {{UserNameBox, "张三"}, {PasswordOrRemarksBox, "pw"}, {OtherInfo1Box, name101}},
       "用户信息长度超过了100个字节!"},
      {"other information 4 of 101 bytes, 3 as well",
       {{UserNameBox, "张三"},
        {PasswordOrRemarksBox, "pw"},
        {OtherInfo3Box, name101},
        {OtherInfo4Box, name101}},
       "用户信息长度超过了100个字节!"},
      {"other information 5 of 466 bytes",
       {{UserNameBox, "张三"}, {PasswordOrRemarksBox, "pw"}, {ResultsBox, std::string(466, 'x')}},
       "用户信息长度超过了465个字节!"},
      {"an empty password", {{UserNameBox, "张三"}, {PasswordOrRemarksBox, ""}}, Prompt8},
      {"key text mode without a key text",
       {{UserNameBox, "张三"},
        {PasswordOrRemarksBox, "pw"},
        {PhotoDigestBox, "自带密码"},
        {ResultsBox, ""}},
       "请自带密码"},
      {"key file mode without a path",
       {{UserNameBox, "张三"},
        {PasswordOrRemarksBox, "pw"},
        {PhotoDigestBox, "读入档案"},
        {ResultsBox, ""}},
       "请读入档案"},
      {"key file mode with a missing file",
       {{UserNameBox, "张三"},
        {PasswordOrRemarksBox, "pw"},
        {PhotoDigestBox, "读入档案"},
        {ResultsBox, program / "没有.bin"}},
       "请读入档案"},
      {"key file mode with an empty file",
       {{UserNameBox, "张三"},
        {PasswordOrRemarksBox, "pw"},
        {PhotoDigestBox, "读入档案"},
        {ResultsBox, program / "empty.bin"}},
       "请读入档案"},
      {"key file mode with a folder",
       {{UserNameBox, "张三"},
        {PasswordOrRemarksBox, "pw"},
        {PhotoDigestBox, "读入档案"},
        {ResultsBox, program / "KEY"}},
       "请读入档案"},
  };
  // empty.bin must exist so that its case reaches the empty-file refusal rather than the
  // missing-file one.
  quil::test::WriteFile(program / "empty.bin", {});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh window per case keeps earlier entries from leaking into the next case.
    Open();
    for (const auto &[box, text] : c.entries)
      Type(box, text);
    // Captured after typing, so the later comparison proves that the refusal changed no box, list
    // or option.
    const std::vector<std::string> entries = Entries();
    // A fresh ScriptedDialogs for each case leaves no queued answers or recorded boxes from the
    // previous one.
    dialogs = quil::test::ScriptedDialogs();
    EXPECT_EQ(Generate(), std::vector<std::string>{c.message});
    EXPECT_TRUE(KeyFolderFiles().empty());
    EXPECT_EQ(Entries(), entries);
    // A refusal leaves GenerateButton enabled for another try.
    EXPECT_TRUE(Button(6)->isEnabled());
  }
}

TEST_F(KeyGenerationTest, TheRecordHoldsTheEntriesAndTheKeyWorks) {
  Type(UserNameBox, "  张 三  ");
  Type(OtherInfo1Box, "  北京  ");
  // A box holding only blanks is stored as blanks, like a prompt.
  Type(OtherInfo2Box, "   ");
  // OtherInfo3Box keeps its prompt.
  Type(OtherInfo4Box, "x");
  Type(ResultsBox, "  第五\r\n行  ");
  // Mixed-case hex is accepted; ToHex prints the stored bytes in upper case.
  Type(PhotoDigestBox, "0123456789abcdefABCDEF0123456789");
  Type(PasswordOrRemarksBox, " 口令 ");
  window->SelectNumber(BirthYearList, 1980);
  // Month and day 0 are accepted and stored as 0.
  window->SelectNumber(BirthMonthList, 0);
  window->SelectNumber(BirthDayList, 0);
  window->SelectNumber(ValidYearList, 2030);
  window->SelectNumber(ValidMonthList, 6);
  window->SelectNumber(ValidDayList, 15);
  SelectHolderKind(3);
  const std::vector<std::string> entries = Entries();

  EXPECT_EQ(Generate(), Done);
  EXPECT_EQ(KeyFolderFiles(), std::set<std::string>{"张 三.KEY"});
  const std::string path = KeyPath("张 三.KEY");
  const Bytes key = quil::test::ReadFile(path);
  ASSERT_EQ(key.size(), L::FileSize);
  EXPECT_EQ(Field(key, L::Magic), "QTK 01 key");
  EXPECT_EQ(key[10], 1);
  EXPECT_EQ(key[11], 1);
  // Each year is kept as its last two digits in one byte (2030 gives 30, 1980 gives 80), followed
  // by the month and day as selected.
  EXPECT_EQ(Field(key, L::ValidUntil), std::string({30, 6, 15}));
  EXPECT_EQ(Field(key, L::BirthDate), std::string({80, 0, 0}));
  EXPECT_EQ(key[L::HolderKind.offset], 3);
  EXPECT_EQ(quil::test::ToHex(
                Bytes(key.begin() + L::PhotoDigest.offset, key.begin() + L::PhotoDigest.end())),
            "0123456789ABCDEFABCDEF0123456789");
  EXPECT_EQ(Field(key, L::UserName), Padded("张 三", L::UserName));
  EXPECT_EQ(Field(key, L::OtherInfo1), Padded("北京", L::OtherInfo1));
  EXPECT_EQ(Field(key, L::OtherInfo2), Padded("", L::OtherInfo2));
  EXPECT_EQ(Field(key, L::OtherInfo3), Padded("", L::OtherInfo3)) << "a prompt is stored as blanks";
  EXPECT_EQ(Field(key, L::OtherInfo4), Padded("x", L::OtherInfo4));
  // OtherInfo5 keeps its outer blanks and CR LF, while the name and OtherInfo1 are trimmed.
  EXPECT_EQ(Field(key, L::OtherInfo5), Padded("  第五\r\n行  ", L::OtherInfo5));
  EXPECT_EQ(Field(key, L::Filler), std::string(9000, ' '));
  EXPECT_EQ(Field(key, L::KeyRemarks), std::string(664, ' '));
  EXPECT_EQ(Field(key, L::IdentityBlock), std::string(1000, '\0'));
  EXPECT_EQ(Field(key, L::Reserved), std::string(L::Reserved.size, '\0'));

  // A sound key: it checks, unlocks with its password exactly as typed, and the search finds it.
  EXPECT_EQ(CheckKeyFile(path), KeyCheck::Valid);
  EXPECT_TRUE(UnlockPrivateKey(key, " 口令 ").has_value());
  // The trimmed password fails, so the password is used exactly as typed.
  EXPECT_FALSE(UnlockPrivateKey(key, "口令").has_value());
  EXPECT_EQ(FindKeyByFingerprint(Bytes(key.begin() + L::KeyFingerprint.offset,
                                       key.begin() + L::KeyFingerprint.end())),
            path);
  // The window stays as the user left it.
  EXPECT_EQ(Entries(), entries);
  // The window stays in entry mode, with MakeKeyButton (1) still disabled.
  EXPECT_TRUE(window->InEntryMode());
  EXPECT_TRUE(Button(6)->isEnabled());
  EXPECT_FALSE(Button(1)->isEnabled());
  // Kept private key material is not the pool's: a second key differs.
  EXPECT_EQ(Generate(), Done);
  // The default name is taken now, so this key goes to the stamped name.
  const Bytes second = quil::test::ReadFile(KeyPath("张 三  " + Stamp + "  .KEY"));
  EXPECT_NE(Field(second, L::KeyFingerprint), Field(key, L::KeyFingerprint));
}

TEST_F(KeyGenerationTest, RemovedCharactersStayInTheStoredNameAndTheCheckSaysSo) {
  Type(UserNameBox, "a/b:c");
  Type(PasswordOrRemarksBox, "pw");
  EXPECT_EQ(Generate(), Done);
  const std::string path = KeyPath("abc.KEY");
  ASSERT_TRUE(fs::exists(path));
  // The file name uses the cleaned name, but the record keeps the name as typed.
  EXPECT_EQ(Field(quil::test::ReadFile(path), L::UserName), Padded("a/b:c", L::UserName));
  EXPECT_TRUE(CheckKey(path).empty());
  // 51 is the UTF-8 length of the 17-character notice, so only its start is compared.
  EXPECT_EQ(Text(ResultsBox).substr(0, 51), "密钥正常，但文件名与用户名不匹配！");
}

TEST_F(KeyGenerationTest, LengthLimitsAreInAnsiBytes) {
  std::string fifty;
  for (int i = 0; i < 50; ++i)
    fifty += "张";
  Type(UserNameBox, fifty);
  Type(PasswordOrRemarksBox, "pw");
  Type(OtherInfo1Box, std::string(100, 'i'));
  // 463 + 2 = 465 bytes, exactly OtherInfo5's limit.
  Type(ResultsBox, std::string(463, 'x') + "张");
  EXPECT_EQ(Generate(), Done);
  const Bytes key = quil::test::ReadFile(KeyPath(fifty + ".KEY"));
  EXPECT_EQ(Field(key, L::UserName), Padded(fifty, L::UserName));
  EXPECT_EQ(Field(key, L::OtherInfo5), Padded(std::string(463, 'x') + "张", L::OtherInfo5));
}

TEST(PhotoDigestFrom, OnlyThirtyTwoHexDigitsCount) {
  const std::array<std::uint8_t, 16> zero{};
  const std::string digits = "00112233445566778899aabbccddeeff";
  std::array<std::uint8_t, 16> expected{};
  for (std::size_t k = 0; k < 16; ++k)
    expected[k] = static_cast<std::uint8_t>(k * 0x11);
  EXPECT_EQ(PhotoDigestFrom(digits), expected);
  EXPECT_EQ(PhotoDigestFrom("00112233445566778899AABBCCDDEEFF"), expected);
  // 31 digits and 33 digits both give zero, as does any other count.
  EXPECT_EQ(PhotoDigestFrom(digits.substr(1)), zero);
  EXPECT_EQ(PhotoDigestFrom(digits + "0"), zero);
  std::string blankFirst = digits; // a blank before 31 digits
  blankFirst[0] = ' ';
  // A leading blank is not trimmed, so this text is not 32 digits.
  EXPECT_EQ(PhotoDigestFrom(blankFirst), zero);
  EXPECT_EQ(PhotoDigestFrom(digits.substr(0, 31) + "g"), zero);
  EXPECT_EQ(PhotoDigestFrom(""), zero);
  EXPECT_EQ(PhotoDigestFrom("请输入身份证件相片文件的MD5（可选项，非必需）"), zero);
  EXPECT_EQ(PhotoDigestFrom("跑分"), zero);
  // 16 two-byte characters are 32 ANSI bytes, but no digits.
  std::string wide;
  for (int i = 0; i < 16; ++i)
    wide += "张";
  EXPECT_EQ(PhotoDigestFrom(wide), zero);
}

TEST(CleanedName, RemovesNineCharactersThenTrims) {
  EXPECT_EQ(CleanedName(" a/b\\c*d?e:f<g>h|i\"j "), "abcdefghij");
  EXPECT_EQ(CleanedName("  张 三  "), "张 三");
  EXPECT_EQ(CleanedName(" ? x ? "), "x");
  EXPECT_EQ(CleanedName("???"), "");
  // Trimming drops spaces only; a leading tab stays in the name.
  EXPECT_EQ(CleanedName("\t张三"), "\t张三");
}

TEST_F(KeyGenerationTest, KeyTextModeGivesTheSameKeyTwiceAndKeepsItOutOfTheRecord) {
  Type(UserNameBox, "张三");
  Type(PasswordOrRemarksBox, "pw");
  Type(PhotoDigestBox, "自带密码");
  Type(ResultsBox, "  我的 密钥\r\n文字  ");
  EXPECT_EQ(Generate(), Done);
  // The key comes from the text, not from random material, so both files are identical.
  EXPECT_EQ(Generate(), Done);
  const std::string first = KeyPath("张三.KEY");
  const std::string second = KeyPath("张三  " + Stamp + "  .KEY");
  EXPECT_EQ(KeyFolderFiles(), (std::set<std::string>{"张三.KEY", "张三  " + Stamp + "  .KEY"}));
  const Bytes key = quil::test::ReadFile(first);
  EXPECT_EQ(quil::test::ReadFile(second), key);
  // The text was typed in ResultsBox, yet OtherInfo5 holds only blanks.
  EXPECT_EQ(Field(key, L::OtherInfo5), Padded(" ", L::OtherInfo5));
  // PhotoDigestBox held the mode word, which is not 32 digits, so the stored digest is zero.
  EXPECT_EQ(Field(key, L::PhotoDigest), std::string(16, '\0'));
  // The private key is Digest256 of the text's ANSI bytes, untrimmed, with CR LF.
  const auto privateKey = UnlockPrivateKey(key, "pw");
  ASSERT_TRUE(privateKey);
  EXPECT_EQ(*privateKey, Digest256(platform::ToAnsiBytes("  我的 密钥\r\n文字  ")));

  // A third key in the same second goes to a free variant of the stamped path.
  EXPECT_EQ(Generate(), Done);
  // Both stamped names are taken within the same second, so " (2)" goes before the trailing
  // blanks.
  const std::string third = KeyPath("张三  " + Stamp + " (2)  .KEY");
  EXPECT_EQ(quil::test::ReadFile(third), key);
  EXPECT_EQ(KeyFolderFiles().size(), 3u);
}

TEST_F(KeyGenerationTest, KeyFileModeDigestsTheWholeFileInPieces) {
  // Several reading chunks, with a last block that is not whole.
  Bytes source(3 * (1 << 20) + 1234);
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<std::uint8_t>(i * 131 + (i >> 11));
  const std::string sourcePath = program / "photo.jpg";
  quil::test::WriteFile(sourcePath, source);
  Type(UserNameBox, "张三");
  Type(PasswordOrRemarksBox, "pw");
  Type(PhotoDigestBox, "读入档案");
  Type(ResultsBox, sourcePath);
  EXPECT_EQ(Generate(), Done);
  EXPECT_EQ(Generate(), Done);
  const Bytes key = quil::test::ReadFile(KeyPath("张三.KEY"));
  EXPECT_EQ(quil::test::ReadFile(KeyPath("张三  " + Stamp + "  .KEY")), key);
  EXPECT_EQ(Field(key, L::OtherInfo5), Padded(" ", L::OtherInfo5)) << "the path is not stored";
  const auto privateKey = UnlockPrivateKey(key, "pw");
  ASSERT_TRUE(privateKey);
  EXPECT_EQ(*privateKey, Digest256(source));
}

TEST_F(KeyGenerationTest, AnEmptyDefaultFileIsReusedAndATakenOneIsLeftAlone) {
  // A zero-length default file is written over and not treated as taken.
  quil::test::WriteFile(KeyPath("张三.KEY"), {});
  Type(UserNameBox, "张三");
  Type(PasswordOrRemarksBox, "pw");
  EXPECT_EQ(Generate(), Done);
  EXPECT_EQ(KeyFolderFiles(), std::set<std::string>{"张三.KEY"});
  EXPECT_EQ(CheckKeyFile(KeyPath("张三.KEY")), KeyCheck::Valid);

  const Bytes other = {1, 2, 3};
  quil::test::WriteFile(KeyPath("李四.KEY"), other);
  Type(UserNameBox, "李四");
  EXPECT_EQ(Generate(), Done);
  // A non-empty file under the default name is left untouched, and the key goes to the stamped
  // name.
  EXPECT_EQ(quil::test::ReadFile(KeyPath("李四.KEY")), other);
  const std::string stamped = "李四  " + Stamp + "  .KEY";
  EXPECT_EQ(CheckKeyFile(KeyPath(stamped)), KeyCheck::Valid);
  // The stamp uses '-' between its time parts, so the file name has no colon or slash.
  EXPECT_EQ(stamped.find_first_of(":/\\"), std::string::npos);
}

TEST_F(KeyGenerationTest, ANewKeyFileIsReadableByItsOwnerOnly) {
  // Under umask 022 a plain create would give rw-r--r--. The key must still be 0600, so its mode
  // does not follow the umask.
  const mode_t previous = umask(022);
  Type(UserNameBox, "张三");
  Type(PasswordOrRemarksBox, "pw");
  EXPECT_EQ(Generate(), Done);
  // Restores the process-wide umask for later tests.
  umask(previous);
  EXPECT_EQ(fs::status(KeyPath("张三.KEY")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KeyGenerationTest, AFailedWriteLeavesNothingInTheKeyFolder) {
  Type(UserNameBox, "张三");
  Type(PasswordOrRemarksBox, "pw");
  const std::vector<std::string> messages = [&] {
    // Scoped inside the lambda, so the full disk lasts only for this one generation.
    const quil::test::DiskFullAfter full(1000);
    return Generate();
  }();
  EXPECT_EQ(messages,
            std::vector<std::string>{"无法写入文件：" + KeyPath("张三.KEY") + "\r\n磁盘空间不足"});
  // Neither a partial key nor any helper file is left behind.
  EXPECT_TRUE(KeyFolderFiles().empty()) << "no empty probe file, no temporary";
  EXPECT_TRUE(Button(6)->isEnabled());

  // With KEY removed, the write fails for another reason; the message keeps the same prefix, and
  // the folder is not recreated.
  fs::remove_all(program / "KEY");
  const std::vector<std::string> missing = Generate();
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].rfind("无法写入文件：" + KeyPath("张三.KEY"), 0), 0u) << missing[0];
  EXPECT_FALSE(fs::exists(program / "KEY"));
}

// Clicks that arrive while a generation runs (here: while its completion message is open, the
// generation still running) reach the window as in the program, where window events run inside
// the engine's mixer.
TEST_F(KeyGenerationTest, ASecondClickWhileAGenerationRunsDoesNothing) {
  Type(UserNameBox, "张三");
  Type(PasswordOrRemarksBox, "pw");
  bool ran = false;
  // The callback runs for every box shown. ran limits the nested clicks to the first completion
  // box, because a nested generation could show one of its own.
  dialogs.WhileShown([&](const quil::test::ShownBox &box) {
    if (box.text != "密钥制作完成" || ran)
      return;
    ran = true;
    EXPECT_TRUE(window->KeyGenerationRunning);
    EXPECT_FALSE(Button(6)->isEnabled()) << "GenerateButton is disabled for the run";
    Press(6);                          // a click on the disabled button
    RunGenerateOrSaveRemarks(*window); // and one that got through all the same
  });
  EXPECT_EQ(Generate(), Done);
  EXPECT_TRUE(ran);
  // Only one file exists, so neither extra click started a second generation.
  EXPECT_EQ(KeyFolderFiles(), std::set<std::string>{"张三.KEY"});
  EXPECT_TRUE(Button(6)->isEnabled());
  EXPECT_FALSE(window->KeyGenerationRunning);
}

TEST_F(KeyGenerationTest, ACommandThatChangesCommand6DuringAGenerationHasTheLastWord) {
  Type(UserNameBox, "张三");
  Type(PasswordOrRemarksBox, "pw");
  const std::string key = Put("KEY/李四.KEY", MakeKey(4));
  // The first generation's completion box triggers a cancelled password change, and the second
  // generation's box triggers a key check.
  int step = 0;
  dialogs.WhileShown([&](const quil::test::ShownBox &box) {
    if (box.text != "密钥制作完成")
      return;
    if (++step == 1) {
      dialogs.Answer(""); // a password change, its dialog cancelled
      Press(3);
    } else {
      dialogs.Answer(key); // a key check of a sound key
      Press(2);
    }
  });
  EXPECT_EQ(Generate(), Done);
  // The generation re-enables its button when it ends, but the password change made during the run
  // disabled it, and that state wins.
  EXPECT_FALSE(Button(6)->isEnabled()) << "the password change disabled it, until MakeKeyButton";
  EXPECT_TRUE(Button(1)->isEnabled());

  Press(1);
  Type(UserNameBox, "张三");
  Type(PasswordOrRemarksBox, "pw");
  EXPECT_EQ(Generate(), Done);
  EXPECT_TRUE(Button(6)->isEnabled()) << "the key check enabled it for its key";
  // The key check loaded its key, and GenerateButton became the save-remarks button for it.
  EXPECT_EQ(window->LoadedKeyPath, key);
  EXPECT_EQ(Button(6)->text().toStdString(), KeyManagerTexts::SaveRemarksCaption);
}

TEST_F(KeyGenerationTest, TheSpeedTestWordWithATrailingBlankStartsAGeneration) {
  // With the trailing blank this is not the speed-test word, so a normal generation runs and is
  // refused at the user name.
  Type(PhotoDigestBox, "跑分 ");
  EXPECT_EQ(Generate(), std::vector<std::string>{Prompt1});
  EXPECT_EQ(Text(OtherInfo4Box), KeyManagerTexts::OtherInfoPrompt);
}

} // namespace
} // namespace quil::keys::test
