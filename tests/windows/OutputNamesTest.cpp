/*
 * Checks how output file names are chosen. A date-time stamp goes between the file's stem and its
 * extension, and its text comes from the clock and a formatter. OutputNamer keeps the plain name
 * when it is free and stamps it otherwise. The clock is shared program state, so tests swap in a
 * fixed clock with SetClock and put the previous one back at the end. Commit and Rename check the
 * name again at the last moment and fall back to the next free stamped name.
 */
#include "OutputNames.h"

#include "Clock.h"
#include "FileOperations.h"
#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quil::windows {
namespace {

namespace fs = std::filesystem;

TEST(OutputNames, StampedNamesOfEveryKind) {
  // Worked: report.doc with .qc gives "report", a space, the stamp, a space, then ".doc.qc". With
  // no extension, the suffix follows the space after the stamp directly.
  const std::string T = "2014-6-14 10-20-30";
  struct Case {
    const char *base;
    const char *suffix;
    const char *name;
  } cases[] = {
      {"/d/a.b/README", ".qc",
       "/d/a.b/README 2014-6-14 10-20-30 .qc"}, // the folder's "." is no dot
      {"/d/docs/report.doc", ".qc", "/d/docs/report 2014-6-14 10-20-30 .doc.qc"},
      {"/d/docs/report.doc", ".qs", "/d/docs/report 2014-6-14 10-20-30 .doc.qs"},
      {"/d/docs/report.doc", ".sc", "/d/docs/report 2014-6-14 10-20-30 .doc.sc"},
      {"/d/docs/README", "", "/d/docs/README 2014-6-14 10-20-30"}, // decryption: nothing after
      {"/d/docs/report.doc", "", "/d/docs/report 2014-6-14 10-20-30 .doc"},
      {"/d/x/data.", "", "/d/x/data 2014-6-14 10-20-30 ."},
  };
  for (const Case &c : cases)
    EXPECT_EQ(StampedName(c.base, T, c.suffix), c.name) << c.base << " " << c.suffix;
}

TEST(OutputNames, TheStampIsTheLocaleTextWithSeparatorsReplacedAndTrimmed) {
  struct FixedClock final : platform::Clock {
    platform::LocalTime Now() const override { return {2014, 6, 14, 10, 20, 30, 0}; }
  } clock;
  // SetClock returns the clock it replaces, so it can be put back at the end.
  platform::Clock *previousClock = platform::SetClock(&clock);
  EXPECT_EQ(DateTimeStamp(), "2014-6-14 10-20-30");
  // The formatter's text is trimmed, and its backslashes and colons become dashes: "14\06\2014 上午
  // 10:20:30" turns into "14-06-2014 上午 10-20-30".
  const auto previous = platform::SetDateTimeTextFormatter(
      [](const platform::LocalTime &) -> std::string { return "  14\\06\\2014 上午 10:20:30  "; });
  EXPECT_EQ(DateTimeStamp(), "14-06-2014 上午 10-20-30");
  platform::SetDateTimeTextFormatter(previous);
  platform::SetClock(previousClock);
}

TEST(OutputNames, TheNamerStampsOnlyTakenNamesAndKeepsItsStamp) {
  test::TempDir dir;
  struct FixedClock final : platform::Clock {
    // Mutable because Now is const. Each call moves the clock one second on, so a second stamp
    // would differ from the first.
    mutable int second = 30;
    platform::LocalTime Now() const override { return {2014, 6, 14, 10, 20, second++, 0}; }
  } clock;
  platform::Clock *previousClock = platform::SetClock(&clock);
  const std::string base = dir / "report.doc";

  OutputNamer free;
  EXPECT_EQ(free.Name(base, ".qs"), base + ".qs");
  EXPECT_EQ(free.DecryptedName(base), base);

  test::WriteFile(base + ".qs", {1});
  test::WriteFile(base + ".qc", {1});
  test::WriteFile(base, {1});
  OutputNamer taken;
  // All three plain names are taken, so each is stamped, and the namer draws only one stamp for
  // all of them.
  EXPECT_EQ(taken.Name(base, ".qs"), dir / "report 2014-6-14 10-20-30 .doc.qs");
  // The second name of one operation reuses the stamp already made.
  EXPECT_EQ(taken.Name(base, ".qc"), dir / "report 2014-6-14 10-20-30 .doc.qc");
  EXPECT_EQ(taken.DecryptedName(base), dir / "report 2014-6-14 10-20-30 .doc");

  // A stamped name that is itself taken is never reused.
  test::WriteFile(dir / "report 2014-6-14 10-20-31 .doc.qc", {1});
  test::WriteFile(dir / "report 2014-6-14 10-20-31 (2) .doc.qc", {1});
  // A fresh namer draws the next second, 31. Its plain name and its (2) stamped name are taken, so
  // it counts on to (3).
  EXPECT_EQ(OutputNamer().Name(base, ".qc"), dir / "report 2014-6-14 10-20-31 (3) .doc.qc");
  platform::SetClock(previousClock);
}

// At the moment of naming, a chosen name that has been taken meanwhile gives way to the next free
// stamped name, also when what took it is something the name test does not see (a link to
// nowhere).
TEST(OutputNames, ANameTakenBeforeTheCommitGivesWayToTheNextFreeStampedName) {
  test::TempDir dir;
  struct FixedClock final : platform::Clock {
    platform::LocalTime Now() const override { return {2014, 6, 14, 10, 20, 30, 0}; }
  } clock;
  platform::Clock *previousClock = platform::SetClock(&clock);
  const std::string base = dir / "report.doc";
  const std::string stamped = dir / "report 2014-6-14 10-20-30 .doc.qc";

  OutputNamer namer;
  const std::string chosen = namer.Name(base, ".qc");
  ASSERT_EQ(chosen, base + ".qc");
  platform::AtomicFileWriter out(chosen);
  out.Append(std::vector<std::uint8_t>{1});
  // Another write takes the chosen name after it was picked, and a dangling link takes the first
  // stamped name.
  test::WriteFile(chosen, {9});
  fs::create_symlink("nowhere", stamped);
  EXPECT_EQ(namer.Commit(out, chosen, base, ".qc"), dir / "report 2014-6-14 10-20-30 (2) .doc.qc");
  // Neither the other file nor the link is overwritten.
  EXPECT_EQ(test::ReadFile(chosen), std::vector<std::uint8_t>{9});
  EXPECT_EQ(fs::read_symlink(stamped), "nowhere");

  // A complete file renamed to its name: the same rule.
  test::WriteFile(dir / "joined", {5});
  EXPECT_EQ(OutputNamer().Rename(dir / "joined", base + ".sc", base, ".sc"), base + ".sc");
  test::WriteFile(dir / "joined", {6});
  // The second rename finds base.sc taken by the first one and stamps its name instead.
  EXPECT_EQ(OutputNamer().Rename(dir / "joined", base + ".sc", base, ".sc"),
            dir / "report 2014-6-14 10-20-30 .doc.sc");
  EXPECT_EQ(test::ReadFile(base + ".sc"), std::vector<std::uint8_t>{5});
  platform::SetClock(previousClock);
}

TEST(OutputNames, DroppingTheLastThreeCharactersCountsCharactersNotBytes) {
  EXPECT_EQ(WithoutLastCharacters("/d/report.doc.qc", 3), "/d/report.doc");
  EXPECT_EQ(WithoutLastCharacters("/d/x/data.bin", 3), "/d/x/data.");
  // Three UTF-8 characters of three bytes each are dropped, not three bytes; an input shorter than
  // the count gives an empty string.
  EXPECT_EQ(WithoutLastCharacters("/d/报告.文件夹", 3), "/d/报告.");
  EXPECT_EQ(WithoutLastCharacters("ab", 3), "");
}

} // namespace
} // namespace quil::windows
