// The writers of key files (patches of a range, the name of a new key file) and the 256-byte
// digest of data that arrives in pieces.
#include "KeyFileWrite.h"
#include "Digests.h"
#include "Files.h"
#include "KeysTestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

namespace quil::keys::test {
namespace {

namespace L = KeyFileLayout;
namespace fs = std::filesystem;

// Makes test data that does not repeat from block to block: byte i is (i*29 + salt + i/256) mod
// 256. For example, i = 0 gives salt and i = 256 gives salt + 1, because 256*29 is 0 mod 256.
Bytes Pattern(std::size_t n, std::uint8_t salt) {
  Bytes data(n);
  for (std::size_t i = 0; i < n; ++i)
    data[i] = static_cast<std::uint8_t>(i * 29 + salt + (i >> 8));
  return data;
}

class DigestStreamTest : public KeysTest {};

// With the 16 prefix bytes, 240 data bytes fill exactly one block, 496 fill two and 752 fill
// three. Each of those lengths is tested together with the lengths one byte either side.
TEST_F(DigestStreamTest, PiecesGiveExactlyTheDigestOfTheWhole) {
  // Lengths around the block edges: t = MD5 (16) ++ data, in 256-byte blocks.
  for (const std::size_t n :
       {std::size_t{1}, std::size_t{239}, std::size_t{240}, std::size_t{241}, std::size_t{255},
        std::size_t{256}, std::size_t{495}, std::size_t{496}, std::size_t{497}, std::size_t{752},
        std::size_t{1000}, std::size_t{70'001}}) {
    SCOPED_TRACE(n);
    // The salt comes from n, so each length gets different data.
    const Bytes data = Pattern(n, static_cast<std::uint8_t>(n));
    const Bytes whole = Digest256(data);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{256},
                                    std::size_t{300}, std::size_t{65'536}}) {
      // Of the listed lengths, only 70,001 is fed without one-byte pieces.
      if (piece == 1 && n > 2000)
        continue;
      Digest256Stream stream;
      // The last piece is cut to what remains: n = 1000 in pieces of 300 gives 300, 300, 300 and
      // 100.
      for (std::size_t at = 0; at < n; at += piece)
        stream.Update(std::span(data).subspan(at, std::min(piece, n - at)));
      EXPECT_EQ(stream.Final(), whole) << "pieces of " << piece;
    }
  }
}

// A stream that was given only empty pieces has no data, and Final throws out_of_range. Empty
// pieces before, between or after real data change nothing.
TEST_F(DigestStreamTest, EmptyPiecesCountForNothingAndNoDataIsRefused) {
  Digest256Stream stream;
  stream.Update({});
  EXPECT_THROW(stream.Final(), std::out_of_range);
  Digest256Stream other;
  const Bytes data = Pattern(600, 3);
  other.Update({});
  other.Update(data);
  other.Update({});
  EXPECT_EQ(other.Final(), Digest256(data));
}

// Every test here starts from the record of MakeKey(1), written to KEY/k.KEY.
class KeyFileWriteTest : public KeysTest {
protected:
  void SetUp() override {
    KeysTest::SetUp();
    key = MakeKey(1);
    path = Put("KEY/k.KEY", key);
  }
  Bytes key;
  std::string path;
};

TEST_F(KeyFileWriteTest, APatchChangesItsRangeOnly) {
  const Bytes patch(256, 0xEE);
  PatchKeyFile(path, L::MaskedPrivateKey.offset, patch);
  Bytes expected = key;
  std::copy(patch.begin(), patch.end(), expected.begin() + L::MaskedPrivateKey.offset);
  EXPECT_EQ(quil::test::ReadFile(path), expected);
  // The first entry of the KEY folder must be the key itself.
  EXPECT_EQ(fs::directory_iterator(program.path() / "KEY")->path(), path) << "no temporary left";
  // A range that starts at FileSize - 1 and runs 256 bytes would pass the end of the record, so it
  // is refused before any write.
  EXPECT_THROW(PatchKeyFile(path, L::FileSize - 1, patch), std::invalid_argument);
}

TEST_F(KeyFileWriteTest, APatchKeepsTheTailPermissionsAndLinks) {
  Bytes longer = key;
  // A 3 MiB tail (3 << 20 bytes) follows the record. It must survive the patch, as must mode 0604
  // and the link that the patch is applied through.
  const Bytes tail = Pattern(3 << 20, 9);
  longer.insert(longer.end(), tail.begin(), tail.end());
  quil::test::WriteFile(path, longer);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const std::string link = program / "link.KEY";
  fs::create_symlink(path, link);

  const Bytes patch(664, 'r');
  PatchKeyFile(link, L::KeyRemarks.offset, patch);
  std::copy(patch.begin(), patch.end(), longer.begin() + L::KeyRemarks.offset);
  EXPECT_EQ(quil::test::ReadFile(path), longer);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

TEST_F(KeyFileWriteTest, AFileThatIsShortMissingOrAFolderIsLeftAlone) {
  Bytes shortKey = key;
  shortKey.pop_back();
  quil::test::WriteFile(path, shortKey);
  // A file one byte short of a record is not patched and stays exactly as it was. A missing file
  // is not created, and a folder path throws.
  EXPECT_THROW(PatchKeyFile(path, 10000, Bytes(256, 1)), std::system_error);
  EXPECT_EQ(quil::test::ReadFile(path), shortKey);
  EXPECT_THROW(PatchKeyFile(program / "KEY/none.KEY", 10000, Bytes(256, 1)), std::system_error);
  EXPECT_FALSE(fs::exists(program / "KEY/none.KEY"));
  EXPECT_THROW(PatchKeyFile(program / "KEY", 10000, Bytes(256, 1)), std::system_error);
}

TEST_F(KeyFileWriteTest, AFullDiskLeavesTheKeyAsItWas) {
  {
    // While the DiskFullAfter guard is in scope, the patch fails with system_error. After the
    // scope ends, the key is unchanged and the folder holds one entry, so no partial copy stays
    // behind.
    const quil::test::DiskFullAfter full(30'000);
    EXPECT_THROW(PatchKeyFile(path, 10000, Bytes(256, 1)), std::system_error);
  }
  EXPECT_EQ(quil::test::ReadFile(path), key);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(program.path() / "KEY"))
    ++files;
  EXPECT_EQ(files, 1u);
}

// As a user without write rights (the tests may run as root, who has them all): a read-only key
// is refused, as the write in place would be, and stays as it was.
TEST_F(KeyFileWriteTest, AKeyTheUserMayNotWriteIsRefused) {
  // Mode 0444 for everyone; the folders are opened to all below, so that only this mode can stop
  // the write.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The other user may enter the folders and write into KEY, so that only the file's own rights
  // stand in the way.
  fs::permissions(program.path(), fs::perms::all);
  fs::permissions(program.path() / "KEY", fs::perms::all);
  // The child switches to another user only when it runs as root, and reports through its exit
  // code: 0 for EACCES, 1 if the write went through, 2 for another error, 3 if it could not switch
  // user, 4 for any other exception.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(3);
    try {
      PatchKeyFile(path, 10000, Bytes(256, 1));
      code = 1; // written
    } catch (const std::system_error &error) {
      code = error.code().value() == EACCES ? 0 : 2;
    } catch (...) {
      code = 4;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: another error, 3: no other user";
  // The refused patch leaves every byte of the key as it was.
  EXPECT_EQ(quil::test::ReadFile(path), key);
}

// Free names: a missing path, or an empty file. A taken name makes way for name, two blanks, the
// stamp, two blanks and ".KEY". After that, " (2)", " (3)" and so on go right after the stamp.
TEST_F(KeyFileWriteTest, ANewKeysNameIsTheDefaultTheStampOrAFreeVariantOfIt) {
  const std::string folder = program / "KEY/";
  const std::string stamp = "2014-6-14 12-00-00";
  EXPECT_EQ(NewKeyFilePath(folder, "张三", stamp), folder + "张三.KEY");
  EXPECT_FALSE(fs::exists(folder + "张三.KEY")) << "testing a name creates nothing";
  quil::test::WriteFile(folder + "张三.KEY", {});
  EXPECT_EQ(NewKeyFilePath(folder, "张三", stamp), folder + "张三.KEY") << "an empty file is free";
  quil::test::WriteFile(folder + "张三.KEY", {1});
  EXPECT_EQ(NewKeyFilePath(folder, "张三", stamp), folder + "张三  " + stamp + "  .KEY");
  quil::test::WriteFile(folder + "张三  " + stamp + "  .KEY", {1});
  EXPECT_EQ(NewKeyFilePath(folder, "张三", stamp), folder + "张三  " + stamp + " (2)  .KEY");
  quil::test::WriteFile(folder + "张三  " + stamp + " (2)  .KEY", {1});
  EXPECT_EQ(NewKeyFilePath(folder, "张三", stamp), folder + "张三  " + stamp + " (3)  .KEY");
  fs::create_directories(folder + "dir.KEY");
  // A folder that has the default name counts as taken.
  EXPECT_EQ(NewKeyFilePath(folder, "dir", stamp), folder + "dir  " + stamp + "  .KEY");
}

// A new key never goes over another: a name taken at the moment of naming, even by what the name
// test does not see (a link to nowhere), gives way to the next free name. Only the owner may read
// the new key.
TEST_F(KeyFileWriteTest, ANewKeyIsTheOwnersOnlyAndNeverReplacesAnything) {
  const std::string folder = (program.path() / "KEY").string() + "/";
  const std::string stamp = "2014-6-14 12-00-00";
  const Bytes record = MakeKey(2);
  // With umask 022, a file created as 0644 would keep 0644, so the 0600 seen below comes from the
  // writer itself. The old umask is restored at the end.
  const mode_t previous = umask(022);
  struct Case {
    const char *what;
    std::function<void()> arrange;
    std::string written;
  } cases[] = {
      {"a free name", [] {}, "李四.KEY"},
      {"an empty file, reused",
       [&] {
         // The reused empty file starts at 0644, so this case shows that an existing file is also
         // set to 0600.
         quil::test::WriteFile(folder + "李四.KEY", {});
         chmod((folder + "李四.KEY").c_str(), 0644);
       },
       "李四.KEY"},
      {"a key", [&] { quil::test::WriteFile(folder + "李四.KEY", key); },
       "李四  " + stamp + "  .KEY"},
      {"a link to nowhere under the name and the stamped name",
       [&] {
         fs::create_symlink("nowhere", folder + "李四.KEY");
         fs::create_symlink("nowhere", folder + "李四  " + stamp + "  .KEY");
       },
       "李四  " + stamp + " (2)  .KEY"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied before each case, so every case starts only from what its arrange step
    // makes.
    for (const auto &entry : fs::directory_iterator(program.path() / "KEY"))
      fs::remove(entry.path());
    c.arrange();
    // Takes a snapshot of every link's target and every non-empty file's bytes. Empty files are
    // left out because the writer may reuse them.
    std::map<std::string, std::string> before;
    for (const auto &entry : fs::directory_iterator(program.path() / "KEY"))
      if (entry.is_symlink() || fs::file_size(entry.path()) != 0)
        before[entry.path().string()] = entry.is_symlink()
                                            ? fs::read_symlink(entry.path()).string()
                                            : quil::test::ToHex(quil::test::ReadFile(entry.path()));
    // The writer returns the path it wrote, and that path must be the expected free name.
    EXPECT_EQ(WriteNewKeyFile(folder, "李四", stamp, record), folder + c.written);
    EXPECT_EQ(quil::test::ReadFile(folder + c.written), record);
    struct stat info {};
    ASSERT_EQ(stat((folder + c.written).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // After the write, each entry in the snapshot must be unchanged.
    for (const auto &[path, was] : before)
      EXPECT_EQ(fs::is_symlink(path) ? fs::read_symlink(path).string()
                                     : quil::test::ToHex(quil::test::ReadFile(path)),
                was)
          << path;
  }
  umask(previous);
}

} // namespace
} // namespace quil::keys::test
