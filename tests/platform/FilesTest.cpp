#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quil::platform {
namespace {

namespace fs = std::filesystem;

std::size_t EntriesIn(const fs::path &folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(WriteFileAtomic, CreatesAndReplacesKeepingPermissions) {
  test::TempDir dir;
  const std::string target = dir / "data.bin";
  WriteFileAtomic(target, std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(test::ReadFile(target), (std::vector<std::uint8_t>{1, 2, 3}));
  chmod(target.c_str(), 0640);
  WriteFileAtomic(target, std::vector<std::uint8_t>{9});
  EXPECT_EQ(test::ReadFile(target), std::vector<std::uint8_t>{9});
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  WriteFileAtomic(target, {});
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary left behind";
}

TEST(WriteFileAtomic, FailureLeavesTargetAndNoTemporary) {
  test::TempDir dir;
  const std::string folderTarget = dir / "folder";
  fs::create_directory(folderTarget);
  test::WriteFile(dir / "folder/inside", {7});
  EXPECT_THROW(WriteFileAtomic(folderTarget, std::vector<std::uint8_t>{1}), std::system_error);
  EXPECT_TRUE(fs::is_directory(folderTarget));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  EXPECT_THROW(WriteFileAtomic(dir / "missing/file", std::vector<std::uint8_t>{1}),
               std::system_error);
}

// The bytes wait in an unnamed file: a process killed while it writes leaves nothing behind.
TEST(AtomicFileWriter, NamesNoTemporaryWhileItWrites) {
  test::TempDir dir;
  const std::string target = dir / "key.KEY";
  for (const std::uint8_t value : {1, 2}) {
    const std::size_t before = EntriesIn(dir.path());
    AtomicFileWriter writer(target);
    writer.Append(std::vector<std::uint8_t>(100'000, value));
    EXPECT_EQ(EntriesIn(dir.path()), before) << "the target's folder as it was";
    writer.Commit();
    EXPECT_EQ(test::ReadFile(target), std::vector<std::uint8_t>(100'000, value));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
  }
}

TEST(ReadWholeFile, ReadsOrThrows) {
  test::TempDir dir;
  test::WriteFile(dir / "f", {4, 5});
  EXPECT_EQ(ReadWholeFile(dir / "f"), (std::vector<std::uint8_t>{4, 5}));
  EXPECT_THROW(ReadWholeFile(dir / "none"), std::system_error);
  EXPECT_THROW(ReadWholeFile(dir.path().string()), std::system_error);
}

TEST(FolderOf, Paths) {
  EXPECT_EQ(FolderOf("/a/b/c"), "/a/b");
  EXPECT_EQ(FolderOf("/c"), "/");
  EXPECT_EQ(FolderOf("c"), ".");
}

} // namespace
} // namespace quil::platform
