/*
 * Tests the digest tool's functions without a window: text digests of GBK bytes, file digests
 * checked against OpenSSL around the block size, and the texts for empty, too big and unreadable
 * files. It also covers the compare verdict, the compare button's rule, and command-line handling.
 * Files are written in a temporary folder. Tests that need a failing read run it in a child
 * process, or are skipped where the failure cannot be made.
 */
#include "DigestTool.h"

#include "DigestHex.h"
#include "DigestTestSupport.h"
#include "FileHash.h"
#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quil::digest {
namespace {

using test::OpenSslMd5Hex;
using test::PatternBytes;

// TextDigest must equal OpenSSL's MD5 of the bytes listed, so the text conversion and the hashing
// are checked together.
TEST(TextDigestTest, EmptyTextIsBuiltInOtherTextsAreTheMd5OfTheirGbkBytes) {
  struct Case {
    const char *text;
    std::vector<std::uint8_t> ansiBytes;
  } cases[] = {
      {"abc", {'a', 'b', 'c'}},
      // Two bytes a character in GBK: 中 D6D0, 文 CEC4.
      {"中文", {0xD6, 0xD0, 0xCE, 0xC4}},
      {"MD5校验", {'M', 'D', '5', 0xD0, 0xA3, 0xD1, 0xE9}},
      // Lines keep their CR LF, as the input box hands them over.
      {"a\r\nb", {'a', '\r', '\n', 'b'}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TextDigest(c.text), OpenSslMd5Hex(c.ansiBytes)) << c.text;
  EXPECT_EQ(TextDigest("abc"), "900150983CD24FB0D6963F7D28E17F72") << "RFC 1321";
  // DigestBytes refuses empty data, so this passes only when the digest is not computed.
  EXPECT_EQ(TextDigest(""), "D41D8CD98F00B204E9800998ECF8427E");
}

class FileDigestTest : public testing::Test {
protected:
  std::string Write(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const std::string path = temp / name;
    quil::test::WriteFile(path, bytes);
    return path;
  }
  quil::test::TempDir temp;
};

TEST_F(FileDigestTest, FilesAroundTheBlockSizeMatchOpenSsl) {
  // These sizes end one byte short of a block, exactly on it, one past it, and after several whole
  // blocks: the places where a lost or doubled last block would show.
  for (const std::size_t size : {std::size_t{1}, HashFileBlockSize - 1, HashFileBlockSize,
                                 HashFileBlockSize + 1, 3 * HashFileBlockSize + 17}) {
    const std::vector<std::uint8_t> bytes = PatternBytes(size);
    const std::string path = Write("file" + std::to_string(size), bytes);
    // HashFile and FileDigest must agree on every readable file.
    EXPECT_EQ(HashFile(path), OpenSslMd5Hex(bytes)) << size << " bytes";
    EXPECT_EQ(FileDigest(path), OpenSslMd5Hex(bytes)) << size << " bytes";
  }
}

TEST_F(FileDigestTest, EmptyTooBigAndUnreadableFilesGiveTheirTexts) {
  const std::string empty = Write("empty", {});
  const std::string big = temp / "big";
  test::MakeSparseFile(big, FileSizeLimit);
  const std::string folder = temp / "folder";
  std::filesystem::create_directory(folder);
  // An empty file gives the MD5 of no bytes, a file of exactly FileSizeLimit bytes is already too
  // big, and a missing path or a folder is unreadable.
  struct Case {
    std::string path;
    const char *shown;
  } cases[] = {
      {empty, "D41D8CD98F00B204E9800998ECF8427E"},
      {big, "The file is too big!"},
      {temp / "missing", UnreadableText},
      {folder, UnreadableText},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FileDigest(c.path), c.shown) << c.path;
}

TEST_F(FileDigestTest, FileWithoutReadRightsOrOnAFailingDiskIsUnreadable) {
  const std::string path = Write("file", PatternBytes(HashFileBlockSize + 1));
  chmod(temp.path().c_str(), 0755); // only the file's own mode may stop the read
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // RunInChild returns the child's exit code. Root rights are dropped only in the child, so the
  // test process keeps them.
  EXPECT_EQ(quil::test::RunInChild([&] {
              quil::test::DropRootRights(); // root reads any file
              return FileDigest(path) == UnreadableText ? 0 : 1;
            }),
            0)
      << "no read rights";

  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // Code 2 means the child could not make reads fail, and the test is then skipped rather than
  // failed.
  const int code = quil::test::RunInChild([&] {
    if (!quil::test::FailFileReads())
      return 2;
    return FileDigest(path) == UnreadableText ? 0 : 1;
  });
  if (code == 2)
    GTEST_SKIP() << "reads cannot be made to fail here";
  EXPECT_EQ(code, 0) << "every read fails";
}

TEST_F(FileDigestTest, FileThatEndsBeforeItsLengthIsUnreadableNotAPartialDigest) {
  // A kernel file claims 4,096 bytes and holds a few: the same as a file cut short while read.
  const std::string path = "/sys/devices/system/cpu/online";
  const auto length = platform::RegularFileLength(path);
  // The test is skipped when the file is missing, or when reading it yields as many bytes as its
  // stated length.
  if (!length || quil::test::ReadFile(path).size() >= *length)
    GTEST_SKIP() << "no file here ends before its length";
  EXPECT_EQ(FileDigest(path), UnreadableText);
  // HashFile must throw io_error rather than return a digest, while FileDigest shows
  // UnreadableText for the same file.
  try {
    HashFile(path);
    ADD_FAILURE() << "a digest of part of the file";
  } catch (const std::system_error &error) {
    EXPECT_EQ(error.code(), std::errc::io_error);
  }
}

TEST_F(FileDigestTest, HashFileRaisesNotFoundForWhatIsNoFile) {
  std::filesystem::create_directory(temp / "folder");
  // A folder is reported with the same error code as a missing path.
  for (const std::string &path : {temp / "missing", temp / "folder"}) {
    try {
      HashFile(path);
      ADD_FAILURE() << path << " gave a digest";
    } catch (const std::system_error &error) {
      EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << path;
    }
  }
}

TEST(CompareTest, VerdictIgnoresCase) {
  // Upper and lower case compare equal. A changed last digit, a missing digit, or UnreadableText
  // in the digest box each fail.
  struct Case {
    const char *digest;
    const char *expected;
    const char *verdict;
  } cases[] = {
      {"D41D8CD98F00B204E9800998ECF8427E", "d41d8cd98f00b204e9800998ecf8427e", CompareSuccess},
      {"D41D8CD98F00B204E9800998ECF8427E", "D41D8CD98F00B204E9800998ECF8427E", CompareSuccess},
      {"D41D8CD98F00B204E9800998ECF8427E", "d41d8cd98f00b204e9800998ecf8427f", CompareFailure},
      {"D41D8CD98F00B204E9800998ECF8427E", "D41D8CD98F00B204E9800998ECF8427", CompareFailure},
      {UnreadableText, "d41d8cd98f00b204e9800998ecf8427e", CompareFailure},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CompareVerdict(c.digest, c.expected), c.verdict) << c.expected;
  EXPECT_STREQ(CompareSuccess, "比对成功，MD5值相同！");
  EXPECT_STREQ(CompareFailure, "比对失败，MD5值不同！");
}

TEST(CompareTest, EnabledOnlyForThirtyTwoHexDigitsThatTheDigestBoxHolds) {
  const std::string digest = "187A5A7A461E1C59ED761100EEF0A188";
  // The button needs 32 hex digits in the expected box that match the digest box in any case. A G,
  // a trailing blank, 31 or 33 digits, a different digest, a placeholder or TooBigText each turn
  // it off.
  struct Case {
    std::string expected;
    std::string digestBox;
    bool enabled;
  } cases[] = {
      {digest, digest, true},
      {"187a5a7a461e1c59ed761100eef0a188", digest, true},
      {"187a5A7a461E1c59ed761100eef0A188", "187a5a7a461e1c59ed761100eef0a188", true},
      {digest.substr(0, 31), digest.substr(0, 31), false},
      {digest + "0", digest + "0", false},
      {"187G5A7A461E1C59ED761100EEF0A188", "187G5A7A461E1C59ED761100EEF0A188", false},
      {"187A5A7A461E1C59ED761100EEF0A18 ", "187A5A7A461E1C59ED761100EEF0A18 ", false},
      {digest, "187A5A7A461E1C59ED761100EEF0A189", false},
      {digest, DigestPlaceholder, false},
      {digest, TooBigText, false},
      {ExpectedPlaceholder, DigestPlaceholder, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CompareEnabled(c.expected, c.digestBox), c.enabled)
        << c.expected << " / " << c.digestBox;
}

TEST(CommandLineTest, ArgumentsJoinedByOneBlankAndLongerThanThreeCharactersNameAFile) {
  // The program's name, the first argument, is left out, and the others are joined by one blank,
  // so a path the shell split at its blank comes back whole.
  const char *none[] = {"MD5"};
  const char *one[] = {"MD5", "/tmp/with blank.txt"};
  const char *split[] = {"MD5", "/tmp/with", "blank.txt"};
  EXPECT_EQ(CommandLineOf(none), "");
  EXPECT_EQ(CommandLineOf(one), "/tmp/with blank.txt");
  EXPECT_EQ(CommandLineOf(split), "/tmp/with blank.txt");

  // Length is counted in characters: 文件名 is three characters (nine UTF-8 bytes) and names no file,
  // while 文件名x, with four, does.
  struct Case {
    const char *line;
    bool namesFile;
  } cases[] = {
      {"", false}, {"a.b", false}, {"a.bc", true}, {"文件名", false}, {"文件名x", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CommandLineNamesFile(c.line), c.namesFile) << c.line;
}

TEST_F(FileDigestTest, CommandLineDigestStreamsLeavesEmptyFilesAndNamesUnreadableOnes) {
  // Two whole blocks and five bytes more, so the digest needs a third, partial block.
  const std::vector<std::uint8_t> bytes = PatternBytes(HashFileBlockSize * 2 + 5);
  std::filesystem::create_directory(temp / "folder");
  EXPECT_EQ(CommandLineDigest(Write("file", bytes)), OpenSslMd5Hex(bytes));
  // nullopt for an empty file: there is no digest text to show.
  EXPECT_EQ(CommandLineDigest(Write("empty", {})), std::nullopt);
  EXPECT_EQ(CommandLineDigest(temp / "missing"), UnreadableText);
  EXPECT_EQ(CommandLineDigest(temp / "folder"), UnreadableText);
  // A path in quotes names no file here: the shell has already taken the quotes off.
  const std::string quoted = std::string(1, '"').append(Write("quoted", bytes)).append(1, '"');
  EXPECT_EQ(CommandLineDigest(quoted), UnreadableText);
}

} // namespace
} // namespace quil::digest
