#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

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

using Bytes = std::vector<std::uint8_t>;

std::set<std::string> Names(const fs::path &folder) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

mode_t ModeOf(const std::string &path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Runs check as the writer runs normally (an unnamed file), then in a child that sees no /proc,
// where the writer names its temporary from the start. check gives "" or what went wrong.
void InBothWays(const std::function<std::string()> &check) {
  EXPECT_EQ(check(), "") << "with an unnamed file";
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const int code = test::RunInChild([&] {
    close(pipe[0]);
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0)
      return 77;
    const std::string failure = check();
    if (write(pipe[1], failure.data(), failure.size()) < 0)
      return 2;
    return failure.empty() ? 0 : 1;
  });
  close(pipe[1]);
  std::string failure;
  char buffer[512];
  for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) > 0;)
    failure.append(buffer, static_cast<std::size_t>(n));
  close(pipe[0]);
  if (code == 77) {
    std::printf("no mount name space here: the named temporary is not tried\n");
    return;
  }
  EXPECT_EQ(code, 0) << "with a named temporary: " << failure;
}

// What may be under a new file's name when it is committed, arranged after the writer was made
// (as a file saved while a password prompt is open); whether the new file takes the name, and
// then its mode under umask 022.
struct AtTheName {
  const char *what;
  std::function<void(const std::string &)> arrange;
  bool takes;
  mode_t mode = 0;
};

const AtTheName AtTheNameCases[] = {
    {"nothing", [](const std::string &) {}, true, 0644},
    {"an empty file",
     [](const std::string &name) {
       test::WriteFile(name, {});
       chmod(name.c_str(), 0640);
     },
     true, 0640},
    {"a file that appeared", [](const std::string &name) { test::WriteFile(name, {7}); }, false},
    {"a link to nowhere",
     [](const std::string &name) { fs::create_symlink(name + ".nowhere", name); }, false},
    {"a link to an empty file",
     [](const std::string &name) {
       test::WriteFile(name + ".empty", {});
       fs::create_symlink(name + ".empty", name);
     },
     false},
    {"a folder", [](const std::string &name) { fs::create_directory(name); }, false},
};

// What is at path, to see that a refused commit left it alone.
std::string Describe(const std::string &path) {
  if (fs::is_symlink(path))
    return "link to " + fs::read_symlink(path).string();
  if (fs::is_directory(path))
    return "folder";
  if (!fs::exists(path))
    return "nothing";
  return "bytes " + test::ToHex(test::ReadFile(path));
}

// Puts the new bytes 1 2 3 under a name: makes the new file, calls arrange (which fills the
// name), commits under the name and, when that is refused, under "other" beside it. True when the
// name was taken by the new file.
using Commit = std::function<bool(const std::string &name, const std::function<void()> &arrange)>;

// Each case of AtTheNameCases through commit, under umask 022; "" when all went as they should.
std::string CheckNewNames(const Commit &commit) {
  const mode_t previous = umask(022);
  std::ostringstream failures;
  for (const AtTheName &c : AtTheNameCases) {
    test::TempDir dir;
    const std::string name = dir / "out";
    std::string before;
    std::set<std::string> names;
    const bool took = commit(name, [&] {
      c.arrange(name);
      before = Describe(name);
      names = Names(dir.path());
    });
    const auto fail = [&](const std::string &what) { failures << c.what << ": " << what << "; "; };
    if (took != c.takes) {
      fail(took ? "replaced" : "refused");
      continue;
    }
    if (took) {
      if (test::ReadFile(name) != Bytes{1, 2, 3})
        fail("not the new bytes");
      if (ModeOf(name) != c.mode)
        fail("mode " + std::to_string(ModeOf(name)));
      if (Names(dir.path()) != std::set<std::string>{"out"})
        fail("something left beside it");
      continue;
    }
    if (Describe(name) != before)
      fail("changed");
    if (!fs::exists(dir / "other") || test::ReadFile(dir / "other") != Bytes{1, 2, 3})
      fail("no new file under the other name");
    // The new file, not its temporary or its source, beside what was there.
    std::erase_if(names, [](const std::string &n) { return n.starts_with(".") || n == "from"; });
    names.insert("other");
    if (Names(dir.path()) != names)
      fail("more or less left in the folder than the two files");
  }
  umask(previous);
  return failures.str();
}

TEST(AtomicFileWriter, ANewFileNeverReplacesAFileThatAppearedUnderItsName) {
  InBothWays([] {
    std::string failures;
    failures += CheckNewNames([&](const std::string &name, const std::function<void()> &arrange) {
      AtomicFileWriter writer(name);
      writer.Append(Bytes{1, 2});
      writer.Append(Bytes{3});
      // A temporary with a name only where the file system offers no unnamed files.
      const bool named = access("/proc/self/fd", F_OK) != 0;
      if (Names(FolderOf(name)).size() != (named ? 1u : 0u))
        failures += "a temporary that should not be there, or none; ";
      arrange();
      if (writer.CommitNew(name))
        return true;
      if (!writer.CommitNew(FolderOf(name) + "/other"))
        failures += "a free name refused; ";
      return false;
    });
    return failures;
  });
}

TEST(IsTaken, MeansPresentAndNotEmptyAndTestingCreatesNothing) {
  test::TempDir dir;
  EXPECT_FALSE(IsTaken(dir / "missing"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  test::WriteFile(dir / "empty", {});
  EXPECT_FALSE(IsTaken(dir / "empty"));
  test::WriteFile(dir / "full", {1});
  EXPECT_TRUE(IsTaken(dir / "full"));
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(IsTaken(dir / "folder")) << "nothing can be written over a folder";
}

TEST(RenameToNewName, NeverReplacesAFileThatAppearedUnderTheName) {
  EXPECT_EQ(CheckNewNames([](const std::string &name, const std::function<void()> &arrange) {
              const std::string from = FolderOf(name) + "/from";
              test::WriteFile(from, {1, 2, 3});
              chmod(from.c_str(), 0644);
              arrange();
              if (RenameToNewName(from, name))
                return true;
              EXPECT_TRUE(RenameToNewName(from, FolderOf(name) + "/other"));
              return false;
            }),
            "");
}

// A new file gets the mode asked for less the umask, as open() gives it; the process's umask
// stays as it is.
TEST(AtomicFileWriter, ANewFileGetsItsModeLessTheUmask) {
  InBothWays([] {
    std::ostringstream failures;
    struct Case {
      mode_t umask;
      mode_t asked;
      mode_t mode;
    } cases[] = {{022, 0666, 0644}, {022, 0600, 0600}, {077, 0666, 0600},
                 {027, 0640, 0640}, {002, 0664, 0664}, {0277, 0600, 0400}};
    for (const Case &c : cases) {
      // The folder is made before the umask changes: under 0277 it would be one the user cannot
      // write in.
      test::TempDir dir;
      const mode_t previous = umask(c.umask);
      for (const bool asNew : {false, true}) {
        const std::string name = dir / (asNew ? "new" : "committed");
        AtomicFileWriter writer(name, c.asked);
        writer.Append(Bytes{1});
        if (asNew)
          writer.CommitNew(name);
        else
          writer.Commit();
        if (ModeOf(name) != c.mode)
          failures << std::oct << "umask " << c.umask << ", asked " << c.asked << ": "
                   << ModeOf(name) << "; ";
      }
      if (umask(previous) != c.umask)
        failures << "the umask changed; ";
    }
    return failures.str();
  });
}

TEST(AtomicFileWriter, ARewriteReplacesWhatIsThereAndKeepsItsMode) {
  test::TempDir dir;
  const std::string target = dir / "key.KEY";
  test::WriteFile(target, {9, 9});
  chmod(target.c_str(), 0604);
  AtomicFileWriter writer(target, 0600);
  writer.Append(Bytes{1});
  writer.Commit();
  EXPECT_EQ(test::ReadFile(target), Bytes{1});
  EXPECT_EQ(ModeOf(target), 0604u);
}

// A user that is neither root nor nobody, for tests that need two other users.
constexpr uid_t WriterUid = 54321;

// In a child running as root: becomes the user uid, with the group of the same number.
void BecomeUser(uid_t uid) {
  if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
    _exit(120);
}

uid_t OwnerOf(const std::string &path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// In a folder where only a file's owner may rename it (sticky, as /tmp), another user's empty file
// cannot be exchanged: its name counts as taken and the file goes under the next name, while the
// writer's own empty file is still replaced.
TEST(AtomicFileWriter, AnotherUsersEmptyFileInASharedFolderIsATakenName) {
  if (geteuid() != 0)
    GTEST_SKIP() << "acting as two other users needs root";
  InBothWays([] {
    std::ostringstream failures;
    struct Case {
      const char *what;
      bool othersFile; // the empty file is nobody's; else the writer's own
      bool rename;     // RenameToNewName; else a writer's CommitNew
    } cases[] = {{"another user's file, a new file", true, false},
                 {"another user's file, a rename", true, true},
                 {"the writer's own file, a new file", false, false},
                 {"the writer's own file, a rename", false, true}};
    for (const Case &c : cases) {
      const auto fail = [&](const std::string &what) {
        failures << c.what << ": " << what << "; ";
      };
      test::TempDir dir;
      chmod(dir.path().c_str(), 0755);
      const std::string shared = dir / "shared", name = shared + "/x.doc.qc";
      if (mkdir(shared.c_str(), 0) != 0 || chmod(shared.c_str(), 01777) != 0)
        return std::string("no shared folder");
      const int made = test::RunInChild([&] {
        if (c.othersFile)
          test::DropRootRights();
        else
          BecomeUser(WriterUid);
        const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        return fd >= 0 ? 0 : 1;
      });
      if (made != 0) {
        fail("the empty file was not made");
        continue;
      }
      const uid_t owner = OwnerOf(name);
      // 10: the name taken; 11: refused, and the other name taken; anything else a failure.
      const int code = test::RunInChild([&] {
        BecomeUser(WriterUid);
        umask(022);
        if (c.rename) {
          const std::string from = shared + "/from";
          test::WriteFile(from, {1, 2, 3});
          if (RenameToNewName(from, name))
            return 10;
          return RenameToNewName(from, shared + "/other") ? 11 : 12;
        }
        AtomicFileWriter writer(name);
        writer.Append(Bytes{1, 2, 3});
        if (writer.CommitNew(name))
          return 10;
        return writer.CommitNew(shared + "/other") ? 11 : 12;
      });
      if (code != (c.othersFile ? 11 : 10)) {
        fail("the writer's child ended with " + std::to_string(code));
        continue;
      }
      if (c.othersFile) {
        if (fs::file_size(name) != 0 || OwnerOf(name) != owner)
          fail("the other user's file changed");
        if (test::ReadFile(shared + "/other") != Bytes{1, 2, 3})
          fail("not the new bytes under the other name");
        if (Names(shared) != std::set<std::string>{"x.doc.qc", "other"})
          fail("more or less in the folder than the two files");
      } else {
        if (test::ReadFile(name) != Bytes{1, 2, 3} || OwnerOf(name) != WriterUid)
          fail("the empty file was not replaced");
        if (Names(shared) != std::set<std::string>{"x.doc.qc"})
          fail("something left beside it");
      }
    }
    return failures.str();
  });
}

// Where setting a file's permissions fails: a file system without modes (FAT says ENOSYS through
// FUSE and EPERM in the kernel) takes the write as it is, any other failure fails it and leaves
// everything as it was. A rewrite that keeps the old file's permissions (a password change), a new
// file over an empty one, and a rename over an empty one.
TEST(AtomicFileWriter, AFileSystemWithoutModesTakesTheWriteAndARealFailureFails) {
  InBothWays([] {
    std::ostringstream failures;
    struct Case {
      const char *what;
      int error;
      bool takes;
    } cases[] = {{"ENOSYS", ENOSYS, true},
                 {"EOPNOTSUPP", EOPNOTSUPP, true},
                 {"EPERM for the file's owner", EPERM, true},
                 {"EIO", EIO, false},
                 {"EROFS", EROFS, false}};
    for (const Case &c : cases)
      for (const char *way : {"rewrite", "new", "rename"}) {
        const auto fail = [&](const std::string &what) {
          failures << c.what << ", " << way << ": " << what << "; ";
        };
        test::TempDir dir;
        const std::string target = dir / "key.KEY", from = dir / "from";
        const bool rewrite = std::string(way) == "rewrite", rename = std::string(way) == "rename";
        test::WriteFile(target, rewrite ? Bytes{9, 9} : Bytes{});
        chmod(target.c_str(), 0640);
        if (rename)
          test::WriteFile(from, {1, 2, 3});
        const std::set<std::string> before = Names(dir.path());
        int error = 0;
        try {
          AtomicFileWriter writer(target);
          writer.Append(Bytes{1, 2, 3});
          const test::ModeChangesFail refused(c.error);
          if (rewrite)
            writer.Commit();
          else if (!(rename ? RenameToNewName(from, target) : writer.CommitNew(target)))
            fail("refused");
        } catch (const std::system_error &e) {
          error = e.code().value();
        }
        if (c.takes) {
          if (error != 0)
            fail("failed with " + std::to_string(error));
          else if (test::ReadFile(target) != Bytes{1, 2, 3})
            fail("not the new bytes");
          if (Names(dir.path()) != std::set<std::string>{"key.KEY"})
            fail("something left beside it");
          continue;
        }
        if (error != c.error)
          fail("ended with " + std::to_string(error));
        if (test::ReadFile(target) != (rewrite ? Bytes{9, 9} : Bytes{}) || ModeOf(target) != 0640)
          fail("the target changed");
        if (Names(dir.path()) != before)
          fail("the folder changed");
      }
    return failures.str();
  });
}

// EPERM means a file system without modes only for the file's owner: anyone else may simply not
// change the mode.
TEST(RenameToNewName, RefusedModesOfAnotherUsersFileFail) {
  if (geteuid() != 0)
    GTEST_SKIP() << "another user's file needs root";
  test::TempDir dir;
  const std::string from = dir / "from", target = dir / "out";
  test::WriteFile(from, {1, 2, 3});
  test::WriteFile(target, {});
  ASSERT_EQ(chown(from.c_str(), test::NobodyUid(), test::NobodyGid()), 0);
  const test::ModeChangesFail refused(EPERM);
  try {
    RenameToNewName(from, target);
    ADD_FAILURE() << "renamed";
  } catch (const std::system_error &error) {
    EXPECT_EQ(error.code().value(), EPERM);
  }
  EXPECT_EQ(Describe(from), "bytes 010203");
  EXPECT_EQ(Describe(target), "bytes ");
}

// 82 Chinese characters (3 bytes each) and ".KEY": 250 bytes, a name that fits in a folder (255
// bytes) with no room for ".<pid>.<n>" around it.
std::string LongName() {
  std::string name;
  for (int i = 0; i < 82; ++i)
    name += "密";
  return name + ".KEY";
}

// A temporary gets a name that fits wherever the file's own name fits, made of whole characters.
TEST(AtomicFileWriter, ATemporaryNameFitsWhereverTheNameFits) {
  InBothWays([] {
    std::ostringstream failures;
    const std::string name = LongName();
    for (const char *way : {"rewrite", "new over an empty file", "new"}) {
      const auto fail = [&](const std::string &what) { failures << way << ": " << what << "; "; };
      test::TempDir dir;
      const std::string target = dir / name;
      const bool rewrite = std::string(way) == "rewrite";
      if (std::string(way) != "new")
        test::WriteFile(target, rewrite ? Bytes{9} : Bytes{});
      try {
        AtomicFileWriter writer(target);
        writer.Append(Bytes{1, 2, 3});
        // A temporary named from the start: "." + a piece of the name + ".<pid>.<n>".
        for (const std::string &entry : Names(dir.path())) {
          if (entry == name)
            continue;
          const std::string piece = entry.substr(1, entry.find('.', 1) - 1);
          if (piece.empty() || piece.size() % 3 != 0 || !name.starts_with(piece))
            fail("the temporary " + entry + " is not named from whole characters of the name");
        }
        if (rewrite)
          writer.Commit();
        else if (!writer.CommitNew(target))
          fail("refused");
      } catch (const std::system_error &error) {
        fail(error.code().message());
        continue;
      }
      if (test::ReadFile(target) != Bytes{1, 2, 3})
        fail("not the new bytes");
      if (Names(dir.path()) != std::set<std::string>{name})
        fail("something left beside it");
    }
    return failures.str();
  });
}

// With the process limit reached no thread can start: the writer goes on without the thread that
// hands its bytes to the disk ahead of the commit.
TEST(AtomicFileWriter, WritesWhenNoThreadCanStart) {
  test::TempDir dir;
  chmod(dir.path().c_str(), 0777);
  const std::string target = dir / "big";
  constexpr std::size_t Piece = 3 << 20; // several times the step at which writeback starts
  const int code = test::RunInChild([&] {
    test::DropRootRights(); // root ignores the process limit
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0)
      return 3;
    try {
      std::thread([] {}).join();
      return 77;
    } catch (const std::system_error &) {
    }
    AtomicFileWriter writer(target);
    for (std::uint8_t i = 0; i < 10; ++i)
      writer.Append(Bytes(Piece, i));
    writer.Commit();
    return 0;
  });
  if (code == 77)
    GTEST_SKIP() << "the process limit holds no thread back here";
  ASSERT_EQ(code, 0) << "128 + 6: aborted; 121: the write failed";
  const Bytes written = test::ReadFile(target);
  ASSERT_EQ(written.size(), 10 * Piece);
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_EQ(written[i * Piece], i);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"big"});
}

// One line of strace's record: the call's name, its arguments as strace writes them, its result.
struct TracedCall {
  std::string name;
  std::string arguments;
  long result = 0;
};

std::optional<TracedCall> ParseTracedCall(const std::string &line) {
  const std::size_t open = line.find('('), equals = line.rfind(" = ");
  if (open == 0 || open == std::string::npos || equals == std::string::npos || equals < open)
    return std::nullopt;
  const std::size_t close = line.rfind(')', equals);
  if (close == std::string::npos || close < open)
    return std::nullopt;
  TracedCall call{line.substr(0, open), line.substr(open + 1, close - open - 1),
                  std::strtol(line.c_str() + equals + 3, nullptr, 10)};
  if (!std::all_of(call.name.begin(), call.name.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
    return std::nullopt;
  return call;
}

// A string as strace shows it, its escapes undone: bytes outside printable ASCII (a Chinese
// folder's name) come as octal or hexadecimal escapes, quotes and backslashes escaped.
std::string Unescaped(const std::string &shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\' || i + 1 == shown.size()) {
      text += shown[i];
      continue;
    }
    const char kind = shown[++i];
    if (kind >= '0' && kind <= '7') {
      int value = 0;
      for (int digits = 0; digits < 3 && i < shown.size() && shown[i] >= '0' && shown[i] <= '7';
           ++digits, ++i)
        value = value * 8 + (shown[i] - '0');
      --i;
      text += static_cast<char>(value);
    } else if (kind == 'x' && i + 2 < shown.size()) {
      text += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      const std::string letters = "ntrvf", controls = "\n\t\r\v\f";
      const std::size_t at = letters.find(kind);
      text += at == std::string::npos ? kind : controls[at];
    }
  }
  return text;
}

// The quoted strings among a call's arguments (the paths).
std::vector<std::string> QuotedIn(const std::string &arguments) {
  std::vector<std::string> quoted;
  for (std::size_t at = arguments.find('"'); at != std::string::npos;) {
    std::size_t end = at + 1;
    while (end < arguments.size() && arguments[end] != '"')
      end += arguments[end] == '\\' ? 2 : 1;
    if (end >= arguments.size())
      break;
    quoted.push_back(Unescaped(arguments.substr(at + 1, end - at - 1)));
    at = arguments.find('"', end + 1);
  }
  return quoted;
}

// The path strace -y shows for a first argument that is a file descriptor: "3</a/b>" gives "/a/b".
std::string DescriptorPath(const std::string &arguments) {
  const std::size_t open = arguments.find('<'), close = arguments.find('>');
  if (open == 0 || open == std::string::npos || close == std::string::npos ||
      !std::all_of(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(open),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return {};
  return Unescaped(arguments.substr(open + 1, close - open - 1));
}

// The system calls of a writer as strace records them: each naming of the file is followed by a
// flush of its folder, the file's bytes are flushed before it is named, and the umask is never
// touched.
class WriterSystemCalls : public ::testing::Test {
protected:
  void SetUp() override {
    if (access("/usr/bin/strace", X_OK) != 0)
      FAIL() << "strace is missing: scripts/install-packages.sh installs it";
    if (Run({"/usr/bin/strace", "-o", "/dev/null", "/bin/true"}) != 0)
      GTEST_SKIP() << "the system refuses to trace processes here";
  }

  static int Run(std::vector<std::string> arguments) {
    std::vector<char *> argv;
    for (std::string &argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      // The leak checker of a sanitizer build cannot run under a tracer.
      const char *options = getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS",
             ((options ? std::string(options) + ":" : std::string()) + "detect_leaks=0").c_str(),
             1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
};

TEST_F(WriterSystemCalls, TheFolderIsFlushedAfterTheFileIsNamed) {
  struct Case {
    const char *how;
    const char *existing; // the bytes at the name before; nullptr: nothing there
    bool hideProc;
  } cases[] = {
      {"commit", nullptr, false},     // the unnamed file linked to its name
      {"commit", "old", false},       // linked to a temporary name, renamed over the old file
      {"commit-new", nullptr, false}, // linked to its name
      {"commit-new", "", false},      // linked to a temporary name, exchanged for the empty file
      {"rename", nullptr, false},     // renamed without replacing
      {"commit", nullptr, true},      // the named temporary renamed to the name
      {"commit", "old", true},        // the named temporary renamed over the old file
      {"commit-new", nullptr, true},  // the named temporary renamed without replacing
  };
  const std::string traced = "trace=fsync,fdatasync,link,linkat,rename,renameat,renameat2,umask";
  for (const Case &c : cases) {
    const std::string label = std::string(c.how) +
                              (c.existing ? std::string(" over \"") + c.existing + "\"" : "") +
                              (c.hideProc ? " without /proc" : "");
    SCOPED_TRACE(label);
    test::TempDir dir;
    const std::string folder = fs::canonical(dir.path()).string(), target = folder + "/out";
    if (c.existing)
      test::WriteFile(target, Bytes(c.existing, c.existing + std::strlen(c.existing)));
    if (std::string(c.how) == "rename")
      test::WriteFile(folder + "/from", {5});
    const std::string log = dir / "calls";
    std::vector<std::string> command{"/usr/bin/strace",    "-y",   "-e", traced, "-o", log,
                                     QUILMET_WRITER_TRACE, folder, c.how};
    if (c.hideProc)
      command.push_back("no-proc");
    const int code = Run(command);
    if (code == 77) {
      std::printf("%s: no mount name space here, not tried\n", label.c_str());
      continue;
    }
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(fs::exists(target));

    // The calls in order: the last that gave the file its name, the flushes around it.
    std::ifstream in(log);
    std::vector<std::string> calls;
    int named = -1, fileFlushed = -1, folderFlushed = -1;
    for (std::string line; std::getline(in, line);) {
      const std::optional<TracedCall> call = ParseTracedCall(line);
      if (!call)
        continue;
      calls.push_back(line);
      const int at = static_cast<int>(calls.size()) - 1;
      EXPECT_NE(call->name, "umask") << "the writer changes the process's umask";
      if (call->name == "fsync" && call->result == 0) {
        const std::string path = DescriptorPath(call->arguments);
        if (path == folder)
          folderFlushed = at;
        else if (!path.empty() && named < 0)
          fileFlushed = at;
      }
      const std::vector<std::string> paths = QuotedIn(call->arguments);
      if (call->result == 0 &&
          (call->name.starts_with("link") || call->name.starts_with("rename")) && !paths.empty() &&
          paths.back() == target)
        named = at;
    }
    std::string all;
    for (const std::string &line : calls)
      all += line + "\n";
    ASSERT_GE(named, 0) << "no call gave the file its name:\n" << all;
    EXPECT_GT(folderFlushed, named) << "the folder is not flushed after the naming:\n" << all;
    if (std::string(c.how) != "rename") {
      EXPECT_GE(fileFlushed, 0) << "the file is not flushed before its naming:\n" << all;
    }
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

// A file written earlier in a run, kept open through the writer's duplicate, is read through it
// after its commit, and its name is removed only while the name still holds it.
TEST(RemoveIfStillHolds, RemovesOnlyTheFileItWasGiven) {
  const std::vector<std::uint8_t> mine{1, 2, 3}, theirs{7, 7};
  struct Case {
    const char *name;
    std::function<void(const std::string &)> meanwhile; // done to the name after the commit
    bool removed;
    std::optional<std::vector<std::uint8_t>> left; // what the name holds afterwards
  } cases[] = {
      {"still there", [](const std::string &) {}, true, std::nullopt},
      {"replaced by rename",
       [&](const std::string &name) {
         test::WriteFile(name + ".new", theirs);
         fs::rename(name + ".new", name);
       },
       false, theirs},
      {"removed", [](const std::string &name) { fs::remove(name); }, false, std::nullopt},
      {"a link to it in its place",
       [](const std::string &name) {
         fs::rename(name, name + ".moved");
         fs::create_symlink(name + ".moved", name);
       },
       false, mine},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string name = dir / "report.qc";
    AtomicFileWriter writer(name);
    writer.Append(mine);
    const FileDescriptor kept = writer.Duplicate();
    ASSERT_TRUE(writer.CommitNew(name));
    c.meanwhile(name);
    std::vector<std::uint8_t> read(mine.size());
    ASSERT_EQ(pread(kept.get(), read.data(), read.size(), 0), 3);
    EXPECT_EQ(read, mine) << "read through the descriptor whatever the name holds";
    EXPECT_EQ(RemoveIfStillHolds(name, kept.get()), c.removed);
    if (c.left)
      EXPECT_EQ(test::ReadFile(name), *c.left);
    else
      EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
  }
}

} // namespace
} // namespace quil::platform
