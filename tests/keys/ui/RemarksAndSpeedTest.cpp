// Remarks saving (GenerateButton in view mode) and the speed test ("跑分"), through the
// window.
#include "AnsiCodePage.h"
#include "Files.h"
#include "KeyManagerSupport.h"
#include "RemarksSaving.h"
#include "SpeedTest.h"
#include "WindowTestSupport.h"

#include <QLineEdit>

#include <filesystem>

namespace quil::keys::test {
namespace {

namespace L = KeyFileLayout;
namespace fs = std::filesystem;
using namespace manager;

std::string Remarks(const Bytes &key) {
  // Returns the raw bytes of the remarks field, padding included, without converting them from the
  // ANSI code page.
  return std::string(key.begin() + L::KeyRemarks.offset, key.begin() + L::KeyRemarks.end());
}

std::string Padded(const std::string &text) {
  // Converts the text to ANSI bytes and pads it with spaces to the field size, the form in which
  // saved remarks are compared; e.g. the empty mark becomes its few bytes followed by blanks.
  const Bytes ansi = platform::ToAnsiBytes(text);
  std::string padded(ansi.begin(), ansi.end());
  padded.resize(L::KeyRemarks.size, ' ');
  return padded;
}

class RemarksSavingTest : public KeyManagerTest {
protected:
  // Loading the key with CheckKey leaves the window in view mode with the key loaded, the state in
  // which button 6 saves remarks.
  void SetUp() override {
    KeyManagerTest::SetUp();
    before = MakeKey(1);
    path = Put("KEY/张三.KEY", before);
    ASSERT_TRUE(CheckKey(path).empty());
  }
  // Button 6 is pressed with no scripted answers; the result holds the texts of the message boxes
  // shown.
  std::vector<std::string> Save() { return PressAnswered(6); }
  // Every byte but the remarks is that of before, and the key is still sound.
  void ExpectOnlyTheRemarksChanged() {
    const Bytes after = quil::test::ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
      if (i < L::KeyRemarks.offset || i >= L::KeyRemarks.end()) {
        ASSERT_EQ(after[i], before[i]) << "byte " << i;
      }
    // The remarks lie outside what the key check covers, so the file must still be Valid after
    // they change.
    EXPECT_EQ(CheckKeyFile(path), KeyCheck::Valid);
  }
  Bytes before;
  std::string path;
  const std::vector<std::string> OK{"OK"};
};

TEST_F(RemarksSavingTest, TheHeaderAloneOrNothingStoresEmptyMark) {
  ASSERT_EQ(Text(PasswordOrRemarksBox), "备注内容:\r\n\r\n<空>");
  // After CheckKey the editor shows the header followed by the empty mark; typing the header
  // alone, or nothing at all, stores that mark.
  Type(PasswordOrRemarksBox, "备注内容:\r\n\r\n");
  EXPECT_EQ(Save(), OK);
  EXPECT_EQ(Remarks(quil::test::ReadFile(path)), Padded("<空>"));
  Type(PasswordOrRemarksBox, "");
  EXPECT_EQ(Save(), OK);
  EXPECT_EQ(Remarks(quil::test::ReadFile(path)), Padded("<空>"));
  ExpectOnlyTheRemarksChanged();
  // The window stays in view mode with its key and the editor's text.
  EXPECT_EQ(window->LoadedKeyPath, path);
  EXPECT_FALSE(window->InEntryMode());
  // The editor keeps the text as it was typed, here empty, and is not refilled after saving.
  EXPECT_EQ(Text(PasswordOrRemarksBox), "");
}

TEST_F(RemarksSavingTest, SavingTwiceStoresTheSameBytesAndTheHeaderNeverAccumulates) {
  // Only the header at the very start is removed; the inner CRLF and the blanks at both ends are
  // stored as they are.
  Type(PasswordOrRemarksBox, "备注内容:\r\n\r\n  老朋友\r\n第二行  ");
  EXPECT_EQ(Save(), OK);
  const Bytes once = quil::test::ReadFile(path);
  EXPECT_EQ(Remarks(once), Padded("  老朋友\r\n第二行  "));
  EXPECT_EQ(Save(), OK);
  EXPECT_EQ(quil::test::ReadFile(path), once);
  ExpectOnlyTheRemarksChanged();
  // Checked again, the remarks come back trimmed under the header, and save to the same bytes.
  ASSERT_TRUE(CheckKey(path).empty());
  // Checking the key again shows the remarks trimmed under the header, and saving that editor text
  // stores the trimmed form.
  EXPECT_EQ(Text(PasswordOrRemarksBox), "备注内容:\r\n\r\n老朋友\r\n第二行");
  EXPECT_EQ(Save(), OK);
  EXPECT_EQ(Remarks(quil::test::ReadFile(path)), Padded("老朋友\r\n第二行"));
  // A header that is not at the very start stays.
  Type(PasswordOrRemarksBox, " 备注内容:\r\n\r\nx");
  EXPECT_EQ(Save(), OK);
  EXPECT_EQ(Remarks(quil::test::ReadFile(path)), Padded(" 备注内容:\r\n\r\nx"));
}

TEST_F(RemarksSavingTest, LongRemarksAreCutAt664BytesEvenInsideACharacter) {
  // 663 ASCII bytes plus two Chinese characters; the cut at 664 bytes keeps only the first ANSI
  // byte of the first character.
  Type(PasswordOrRemarksBox, std::string(663, 'a') + "张三");
  EXPECT_EQ(Save(), OK);
  const std::string stored = Remarks(quil::test::ReadFile(path));
  const Bytes zhang = platform::ToAnsiBytes("张");
  EXPECT_EQ(stored, std::string(663, 'a') + static_cast<char>(zhang[0]));
  ExpectOnlyTheRemarksChanged();
  // 700 bytes in give 664 out, the same length the stored field had above.
  EXPECT_EQ(RemarksBytes(std::string(700, 'b')).size(), 664u);
}

TEST_F(RemarksSavingTest, BytesBeyondTheKeyAndPermissionsAreKept) {
  // The file is lengthened with 0xA5 bytes and its mode narrowed to owner read and write; the save
  // must keep both.
  before.resize(70'000, 0xA5);
  quil::test::WriteFile(path, before);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  Type(PasswordOrRemarksBox, "新的备注");
  EXPECT_EQ(Save(), OK);
  EXPECT_EQ(Remarks(quil::test::ReadFile(path)), Padded("新的备注"));
  ExpectOnlyTheRemarksChanged();
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RemarksSavingTest, AFailedWriteIsToldWithoutOKAndLeavesTheKey) {
  Type(PasswordOrRemarksBox, "新的备注");
  const std::vector<std::string> messages = [&] {
    // The disk-full guard is scoped to the lambda, so it is lifted before the checks that read the
    // file.
    const quil::test::DiskFullAfter full(100);
    return Save();
  }();
  EXPECT_EQ(messages, std::vector<std::string>{"无法写入文件：" + path + "\r\n磁盘空间不足"});
  EXPECT_EQ(quil::test::ReadFile(path), before);
  EXPECT_EQ(KeyFolderFiles(), std::set<std::string>{"张三.KEY"});

  // The key went away meanwhile: told, nothing created.
  fs::remove(path);
  const std::vector<std::string> gone = Save();
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0], "无法写入文件：" + path + "\r\n文件不存在");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(window->LoadedKeyPath, path);
}

// A clock that moves on by step seconds each time it is read.
class SteppingClock final : public platform::Clock {
public:
  explicit SteppingClock(int step) : step_(step) {}
  // The first read gives 23:59:00 on 2014-06-14, and each later read adds step seconds. With step
  // 37 the reads give 23:59:00, 23:59:37 and then 00:00:14 on day 15.
  platform::LocalTime Now() const override {
    platform::LocalTime t{2014, 6, 14, 23, 59, 0, 500};
    // 59 * 60 = 3540 seconds past 23:00; calls_ counts the reads made so far.
    const long long s = 59 * 60 + calls_++ * step_; // from 23:59:00 on, across midnight
    t.hour = 23 + static_cast<int>(s / 3600);
    t.minute = static_cast<int>(s / 60 % 60);
    t.second = static_cast<int>(s % 60);
    // s / 3600 is at most 1 only for the first hundred or so seconds of steps; past midnight the
    // hour is brought back below 24 and the day moves on.
    if (t.hour >= 24) {
      t.hour -= 24;
      t.day += 1;
    }
    return t;
  }

private:
  int step_;
  // Mutable because Now() is const and still has to count its reads.
  mutable long long calls_ = 0;
};

class SpeedTestTest : public KeyManagerTest {};

TEST_F(SpeedTestTest, ShowsTwoLinesAndTheLastPassWritesNothing) {
  // This text in PhotoDigestBox makes button 6 run the speed test. The box keeps the text,
  // OtherInfo4Box ends at 1000, both result lines replace the earlier text, no key file is made,
  // and buttons 2 to 6 are enabled again afterwards.
  Type(PhotoDigestBox, "跑分");
  Type(OtherInfo4Box, "earlier");
  Type(ResultsBox, "earlier");
  bool sawLocked = false;
  // Any box shown at all would set the flag.
  dialogs.WhileShown([&](const quil::test::ShownBox &) { sawLocked = true; });
  Press(6);
  EXPECT_FALSE(sawLocked) << "no box at all";
  EXPECT_EQ(Text(OtherInfo4Box), "1000");
  EXPECT_EQ(Text(ResultsBox), "签名一千次的时间为：0:00:00\r\n验证签名一千次的时间为：0:00:00");
  EXPECT_EQ(Text(PhotoDigestBox), "跑分");
  EXPECT_TRUE(KeyFolderFiles().empty());
  for (int n = 2; n <= 6; ++n)
    EXPECT_TRUE(Button(n)->isEnabled()) << n;
  EXPECT_FALSE(Button(1)->isEnabled()) << "MakeKeyButton is not touched";
}

TEST_F(SpeedTestTest, ButtonsTwoToSixAreDisabledWhileItRuns) {
  Type(PhotoDigestBox, "跑分");
  std::vector<bool> during;
  // OtherInfo4Box counts the passes; look at the buttons at the first count.
  QObject::connect(quil::test::Find<QLineEdit>(*window, "otherInfo4"), &QLineEdit::textChanged,
                   [&](const QString &text) {
                     if (text == QStringLiteral("1"))
                       for (int n = 1; n <= 6; ++n)
                         during.push_back(Button(n)->isEnabled());
                   });
  // RunSpeedTest is called directly, so the returned times can be checked as well as the window.
  const SpeedTestTimes times = RunSpeedTest(*window);
  EXPECT_TRUE(times.completed);
  EXPECT_GT(times.sign.count(), 0);
  EXPECT_GT(times.verify.count(), 0);
  // Looked at in both runs of 1,000 passes.
  EXPECT_EQ(during, std::vector<bool>(12, false));
  for (int n = 2; n <= 6; ++n)
    EXPECT_TRUE(Button(n)->isEnabled()) << n;
}

TEST_F(SpeedTestTest, TheTimesAreWholeSecondsOfTheLocalClockShownAsATimeOfDay) {
  SteppingClock clock(37);
  // SetClock returns the clock it replaces, which is put back right after the run so that later
  // tests see the usual clock.
  platform::Clock *previous = platform::SetClock(&clock);
  const SpeedTestTimes times = RunSpeedTest(*window);
  platform::SetClock(previous);
  EXPECT_TRUE(times.completed);
  // Both runs show one step of 37 seconds, whole seconds written as a time of day.
  EXPECT_EQ(Text(ResultsBox), "签名一千次的时间为：0:00:37\r\n验证签名一千次的时间为：0:00:37");
  EXPECT_EQ(ElapsedTimeText(0), "0:00:00");
  EXPECT_EQ(ElapsedTimeText(61), "0:01:01");
  // The hours are not padded while minutes and seconds take two digits: 3661 = 1 hour, 1 minute
  // and 1 second gives 1:01:01.
  EXPECT_EQ(ElapsedTimeText(3661), "1:01:01");
  EXPECT_EQ(ElapsedTimeText(86399), "23:59:59");
}

} // namespace
} // namespace quil::keys::test
