/*
 * Tests how key files are found by fingerprint. KeyFileList holds paths sorted without regard to
 * case, up to MaxEntries. ScanKeyFolder walks a folder tree and adds key files to the shared list
 * returned by KeyFiles(). FindKeyByFingerprint searches that list: it drops entries that are no
 * longer valid, fills the list by a scan when it finds it empty, and returns the matching entry
 * that sorts last. Because the list lasts between calls, a key added after a scan is found only
 * once the list has been emptied again.
 */
#include "KeySearch.h"
#include "Hooks.h"
#include "KeyFile.h"
#include "KeysTestSupport.h"
#include "SharedState.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quil::keys::test {
namespace {

namespace fs = std::filesystem;
namespace L = KeyFileLayout;

// Copies the fingerprint field out of a record; searches take this 16-byte value.
Bytes FingerprintOf(const Bytes &record) {
  return Bytes(record.begin() + static_cast<std::ptrdiff_t>(L::KeyFingerprint.offset),
               record.begin() + static_cast<std::ptrdiff_t>(L::KeyFingerprint.end()));
}

// In the sorted order, "_" comes before letters, "A.key" before "a.key", "Sub/a" before "sub/b",
// and the non-ASCII name comes last.
TEST(KeyFileList, SortsWithoutRegardToCaseAndHoldsAtMost32767Entries) {
  KeyFileList list;
  for (const char *path : {"/k/b.key", "/k/A.key", "/k/sub/b.KEY", "/k/a.key", "/k/Sub/a.key",
                           "/k/中.key", "/k/z.key", "/k/_.key"})
    EXPECT_TRUE(list.Add(path));
  const std::vector<std::string> expected = {"/k/_.key", "/k/A.key",     "/k/a.key",
                                             "/k/b.key", "/k/Sub/a.key", "/k/sub/b.KEY",
                                             "/k/z.key", "/k/中.key"};
  EXPECT_EQ(list.Entries(), expected);

  KeyFileList full;
  for (std::size_t i = 0; i < KeyFileList::MaxEntries; ++i)
    ASSERT_TRUE(full.Add("/k/" + std::to_string(i) + ".key"));
  // Once the list holds MaxEntries (32,767) paths, Add returns false and the size stays the same.
  EXPECT_FALSE(full.Add("/k/0.key"));
  EXPECT_EQ(full.Size(), 32767u);
}

class ScanTest : public KeysTest {
protected:
  ScanTest() : KeysTest(false) {}
};

// Names that end in ".key" in any case are listed, including dot-files and links to files. The
// scan enters a folder named "dir.key", but it skips ".dot", does not follow the folder link, and
// leaves out the dangling link, the pipe, ".bak" and ".txt".
TEST_F(ScanTest, ListsKeyFilesInAnyCaseDepthFirstAndSkipsDotFolders) {
  const Bytes some{1};
  Put("KEY/a.key", some);
  Put("KEY/B.KEY", some);
  Put("KEY/.early.Key", some);
  Put("KEY/notes.txt", some);
  Put("KEY/a.key.bak", some);
  Put("KEY/sub/c.key", some);
  Put("KEY/sub/deeper/d.kEy", some);
  Put("KEY/.dot/hidden.key", some);
  Put("KEY/dir.key/inner.key", some); // a folder, entered as a folder
  fs::create_directory_symlink(program / "KEY/sub", program / "KEY/link");
  fs::create_symlink(program / "KEY/a.key", program / "KEY/alias.key");
  fs::create_symlink(program / "KEY/gone", program / "KEY/dangling.key");
  ASSERT_EQ(mkfifo((program / "KEY/pipe.key").c_str(), 0600), 0);

  std::string folder = program / "KEY";
  ScanKeyFolder(folder);
  // The folder is passed by reference, and the scan adds a trailing slash to it.
  EXPECT_EQ(folder, program / "KEY/") << "the caller's folder gains its slash";
  const std::string k = folder;
  const std::vector<std::string> expected = {
      k + ".early.Key",        k + "a.key",     k + "alias.key",       k + "B.KEY",
      k + "dir.key/inner.key", k + "sub/c.key", k + "sub/deeper/d.kEy"};
  EXPECT_EQ(KeyFiles().Entries(), expected);

  // Scanning a missing folder adds nothing and keeps what is already listed.
  std::string missing = program / "NOKEY/";
  ScanKeyFolder(missing);
  EXPECT_EQ(KeyFiles().Size(), expected.size());
}

TEST_F(ScanTest, ScanRunsTheEventPump) {
  for (int i = 0; i < 3; ++i)
    Put("KEY/k" + std::to_string(i) + ".key", Bytes{1});
  // The hook lambda captures nothing, so it can reach the counter only because the counter is
  // static. The previous hook is put back right after the scan.
  static int passes;
  passes = 0;
  const platform::PumpHook previous = platform::SetPumpHook([] { ++passes; });
  std::string folder = program / "KEY/";
  ScanKeyFolder(folder);
  platform::SetPumpHook(previous);
  EXPECT_GE(passes, 1);
  EXPECT_EQ(KeyFiles().Size(), 3u);
}

class SearchTest : public KeysTest {};

TEST_F(SearchTest, TheEntryThatSortsLastWins) {
  const Bytes key = MakeKey(11);
  const std::string a = Put("KEY/a.key", key);
  const std::string b = Put("KEY/sub/b.KEY", key);
  // Both files hold the same key, and the entry under "sub/" sorts after "a.key", so it is the one
  // returned.
  EXPECT_EQ(FindKeyByFingerprint(FingerprintOf(key)), b);
  fs::remove(b);
  KeyFiles().Clear();
  EXPECT_EQ(FindKeyByFingerprint(FingerprintOf(key)), a);
}

TEST_F(SearchTest, DamagedEntriesArePrunedAndExpiredOnesFound) {
  const Bytes valid = MakeKey(12);
  const Bytes expired = MakeKey(13, "pw", {2014, 1, 1});
  Bytes damaged = MakeKey(14);
  damaged[L::UserName.offset] ^= 1;
  Put("KEY/valid.key", valid);
  const std::string old = Put("KEY/old.key", expired);
  Put("KEY/damaged.key", damaged);
  Put("KEY/short.key", Bytes(100, 0));

  const Bytes nobody(16, 0x42);
  // A fingerprint that matches nothing still runs through the whole list, which prunes the damaged
  // and the short entries and keeps the valid and the expired ones.
  EXPECT_EQ(FindKeyByFingerprint(nobody), "") << "no match, after pruning";
  EXPECT_EQ(KeyFiles().Size(), 2u) << "damaged and short entries are gone, the expired stays";
  // A search also returns expired keys; only damaged records are never returned.
  EXPECT_EQ(FindKeyByFingerprint(FingerprintOf(expired)), old);
  EXPECT_EQ(FindKeyByFingerprint(FingerprintOf(damaged)), "");
}

TEST_F(SearchTest, KeysAddedDuringTheRunAppearOnlyOnceTheListWasFoundEmpty) {
  const Bytes first = MakeKey(15);
  Put("KEY/first.key", first);
  // The first search scans and fills the list, so the key written afterwards is not seen while the
  // list is not empty.
  ASSERT_NE(FindKeyByFingerprint(FingerprintOf(first)), "");
  const Bytes later = MakeKey(16);
  const std::string laterPath = Put("KEY/later.key", later);
  EXPECT_EQ(FindKeyByFingerprint(FingerprintOf(later)), "");

  // A listed key that disappears is dropped at the next search; the probe leaves an empty file.
  fs::remove(program / "KEY/first.key");
  // The removed file is dropped from the list, and checking it leaves an empty file behind. The
  // list is then empty, so the next search scans again.
  EXPECT_EQ(FindKeyByFingerprint(FingerprintOf(first)), "");
  EXPECT_TRUE(KeyFiles().Empty());
  EXPECT_EQ(fs::file_size(program / "KEY/first.key"), 0u);
  EXPECT_EQ(FindKeyByFingerprint(FingerprintOf(later)), laterPath) << "the list was refilled";
}

// With no KEY folder, the search finds nothing and creates no folder. A fingerprint of 15 bytes
// throws out_of_range.
TEST_F(SearchTest, MissingKeyFolderGivesNothing) {
  EXPECT_EQ(FindKeyByFingerprint(Bytes(16, 0)), "");
  EXPECT_TRUE(KeyFiles().Empty());
  EXPECT_FALSE(fs::exists(program / "KEY"));
  EXPECT_THROW(FindKeyByFingerprint(Bytes(15, 0)), std::out_of_range);
}

TEST_F(SearchTest, AListedFileThatCannotBeOpenedRaisesAndLeavesTheListAsItWas) {
  const Bytes key = MakeKey(17);
  Put("KEY/a.key", key);
  Put("KEY/b.key", Bytes(10, 0));
  const std::string c = Put("KEY/c.key", key);
  // Keys a and c are identical, and c sorts last, so c is returned; the 10-byte b.key has been
  // pruned.
  ASSERT_EQ(FindKeyByFingerprint(FingerprintOf(key)), c);
  ASSERT_EQ(KeyFiles().Size(), 2u);

  // Put an invalid entry back in the list, and make another one unopenable.
  KeyFiles().Add(program / "KEY/b.key");
  fs::remove(c);
  fs::create_symlink(c, c);
  const std::vector<std::string> before = KeyFiles().Entries();
  // Opening the self-linked c fails, and the search throws without committing any removal, not
  // even that of the invalid b.key.
  EXPECT_THROW(FindKeyByFingerprint(FingerprintOf(key)), std::system_error);
  EXPECT_EQ(KeyFiles().Entries(), before) << "no entry removed by the failed search";

  fs::remove(c);
  // Once the link is gone, the search prunes b and c and returns a.
  EXPECT_EQ(FindKeyByFingerprint(FingerprintOf(key)), program / "KEY/a.key");
  EXPECT_EQ(KeyFiles().Size(), 1u);
}

// A file under folder, in sub-folders of up to 250 letters each, whose full path is longer than
// the system allows while its folder's path is not, whatever the length of folder. Ordinary removal
// cannot reach it, so the destructor removes it step by step.
class TooLongPath {
public:
  // The first fd is the given folder. Each new step is created and opened relative to the previous
  // fd, so every call works on short names. Steps hold up to 250 'd's, and the loop stops when the
  // folder path reaches PATH_MAX - 101 or PATH_MAX - 100. The file name then adds 205 characters,
  // so with PATH_MAX 4096 the folder path is at most 3996 and the full path at least 4200.
  TooLongPath(const std::string &folder, const Bytes &bytes) {
    const std::string name = std::string(200, 'k') + ".key";
    // The folder's path ends this far below the limit: short of it by less than the name's length.
    const std::size_t folderLength = PATH_MAX - 100;
    fds_.push_back(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    path = folder;
    while (path.size() < folderLength - 1) {
      steps_.push_back(
          std::string(std::min<std::size_t>(250, folderLength - 1 - path.size()), 'd'));
      mkdirat(fds_.back(), steps_.back().c_str(), 0755);
      fds_.push_back(
          openat(fds_.back(), steps_.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      path += "/" + steps_.back();
    }
    EXPECT_LT(path.size(), static_cast<std::size_t>(PATH_MAX));
    // The full path is too long for open, so the file is created relative to the deepest folder's
    // fd.
    const int fd = openat(fds_.back(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    path += "/" + name;
    EXPECT_GT(path.size(), static_cast<std::size_t>(PATH_MAX));
  }
  // Removes in the reverse order of creation: the file first, then each folder through its
  // parent's fd, because a folder can be removed only once it is empty.
  ~TooLongPath() {
    unlinkat(fds_.back(), path.substr(path.rfind('/') + 1).c_str(), 0);
    for (std::size_t i = fds_.size() - 1; i > 0; --i) {
      close(fds_[i]);
      unlinkat(fds_[i - 1], steps_[i - 1].c_str(), AT_REMOVEDIR);
    }
    close(fds_.front());
  }
  std::string path;

private:
  std::vector<int> fds_;
  std::vector<std::string> steps_;
};

// A key file the user cannot open (no read rights, or a path longer than the system allows) can
// never serve as a key: the scan leaves it out, and every search works for the other keys.
TEST_F(SearchTest, KeyFilesTheUserCannotOpenAreNotListed) {
  // The deep file holds the same key as c, and its folder name of 'd's sorts after "c.key". If it
  // were listed, it would win the search for c, so a result of cPath shows it was left out.
  const Bytes a = MakeKey(18), b = MakeKey(19), c = MakeKey(20);
  const std::string aPath = Put("KEY/a.key", a);
  const std::string bPath = Put("KEY/b.key", b);
  const std::string cPath = Put("KEY/c.key", c);
  chmod(bPath.c_str(), 0);
  const TooLongPath deep(program / "KEY", c);
  chmod(program.path().c_str(), 0755); // only the files' own modes and paths may stop the scan

  // The child reports a bit mask: 1 if a was not found, 2 if c was not found, 4 if the list is
  // wrong, 8 if a search threw.
  const int code = quil::test::RunInChild([&] {
    quil::test::DropRootRights(); // root reads any file
    int failures = 0;
    try {
      if (FindKeyByFingerprint(FingerprintOf(a)) != aPath)
        failures |= 1;
      if (FindKeyByFingerprint(FingerprintOf(c)) != cPath)
        failures |= 2;
      if (KeyFiles().Entries() != std::vector<std::string>{aPath, cPath})
        failures |= 4;
    } catch (const std::system_error &) {
      failures |= 8;
    }
    return failures;
  });
  EXPECT_EQ(code, 0) << "1, 2: a sound key not found; 4: the list; 8: the search failed";
}

} // namespace
} // namespace quil::keys::test
