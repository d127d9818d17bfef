/*
 * Exercises the per-user component registry, a text file of lines that each hold a name, a tab and
 * a library path. The RegistryFile fixture points QUILMET_REGISTRY at a file in a folder that does
 * not exist yet, so each test starts with no registry and the first rewrite must create the
 * folders. The tests cover case-insensitive look-up, replacement, keeping lines the rewrite does
 * not parse, writing through symbolic links, refusing unreadable or untrusted files, writers in
 * forked processes and file modes under a loose umask.
 */
#include "Registry.h"
#include "Files.h"
#include "TestSupport.h"
#include "TrustedPath.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quil::platform {
namespace {

class RegistryFile : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QUILMET_REGISTRY", (dir.path() / "sub" / "components").c_str(), 1);
  }
  // Cleared so that a path into the removed temporary folder does not reach later tests.
  void TearDown() override { unsetenv("QUILMET_REGISTRY"); }
  test::TempDir dir;
};

TEST_F(RegistryFile, LookupIgnoresCaseAndRegistrationReplaces) {
  EXPECT_FALSE(LookupProgId("Quilmet.QTK").has_value()) << "no file yet";
  RegisterProgId("Quilmet.QTK", "/a/one.so");
  RegisterProgId("Other.Thing", "/a/other.so");
  // The same name in other letter case replaces the first entry rather than adding a second.
  RegisterProgId("QUILMET.qtk", "/b/two.so");
  EXPECT_EQ(LookupProgId("quilmet.qtk"), "/b/two.so");
  EXPECT_EQ(LookupProgId("other.THING"), "/a/other.so");
  UnregisterProgId("quilmet.QTK");
  EXPECT_FALSE(LookupProgId("Quilmet.QTK").has_value());
  EXPECT_EQ(LookupProgId("Other.Thing"), "/a/other.so");
}

TEST_F(RegistryFile, RejectsEntriesThatWouldBreakTheFile) {
  // An empty name, a tab inside a name or a newline inside a path would each make a line read back
  // differently, so each is refused.
  EXPECT_THROW(RegisterProgId("", "/x.so"), std::system_error);
  EXPECT_THROW(RegisterProgId("A\tB", "/x.so"), std::system_error);
  EXPECT_THROW(RegisterProgId("A.B", "/x\n.so"), std::system_error);
}

std::string Text(const std::string &path) {
  const std::vector<std::uint8_t> bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

void PutText(const std::string &path, const std::string &text) {
  test::WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST_F(RegistryFile, RewriteKeepsLinesItDoesNotUnderstand) {
  const std::string path = dir / "sub/components";
  std::filesystem::create_directories(dir / "sub");
  // The last line has no trailing newline, and neither a line without a tab nor one that starts
  // with a tab is an entry.
  PutText(path, "# made by hand\n\nno tab here\n\tno name\nQuilmet.QTK\t/old.so\nOther\t/o.so");
  RegisterProgId("quilmet.qtk", "/new.so");
  // Unparsed lines keep their places, while the replaced entry leaves its place and returns at the
  // end, spelled as the caller gave it. The unterminated line gains its newline.
  EXPECT_EQ(Text(path), "# made by hand\n\nno tab here\n\tno name\nOther\t/o.so\n"
                        "quilmet.qtk\t/new.so\n");
  UnregisterProgId("Other");
  EXPECT_EQ(Text(path), "# made by hand\n\nno tab here\n\tno name\nquilmet.qtk\t/new.so\n");
}

TEST_F(RegistryFile, RewriteGoesThroughASymbolicLinkToItsTarget) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "real");
  PutText(dir / "real/components", "Other\t/o.so\n");
  // A relative target, resolved from the folder that holds the link.
  fs::create_symlink("../real/components", dir / "sub/components");
  RegisterProgId("Quilmet.QTK", "/q.so");
  EXPECT_TRUE(fs::is_symlink(dir / "sub/components")) << "the link stays a link";
  EXPECT_EQ(Text(dir / "real/components"), "Other\t/o.so\nQuilmet.QTK\t/q.so\n");

  // With its target gone the link dangles, and registration must create the target rather than
  // replace the link.
  fs::remove(dir / "real/components");
  RegisterProgId("Quilmet.QTK", "/r.so");
  EXPECT_TRUE(fs::is_symlink(dir / "sub/components"));
  EXPECT_EQ(Text(dir / "real/components"), "Quilmet.QTK\t/r.so\n") << "a dangling link's target";
}

// A registry that cannot be read whole: registration stops with an error and leaves the file as
// it was; look-up reports the error rather than "not registered".
TEST_F(RegistryFile, UnreadableRegistryStopsRegistrationAndLookUp) {
  namespace fs = std::filesystem;
  const std::string folder = dir / "sub";
  const std::string path = folder + "/components";
  const std::string text = "Other\t/o.so\nQuilmet.QTK\t/q.so\n";
  fs::create_directories(folder);
  PutText(path, text);
  // The child may write in the folder, so only reading the file can stop the rewrite.
  chmod(dir.path().c_str(), 0755);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), test::NobodyUid(), test::NobodyGid()), 0);
  }

  struct Case {
    const char *name;
    mode_t mode;
    bool failReads;
  };
  // Two ways to fail a read: mode 0 denies it, while FailFileReads makes reads fail even though
  // the rights allow them.
  for (const Case &c : {Case{"no read rights", 0, false}, Case{"an I/O error", 0644, true}}) {
    chmod(path.c_str(), c.mode);
    const int code = test::RunInChild([&] {
      test::DropRootRights();
      // Exit code 10 reports that failing reads could not be arranged; it cannot be mistaken for
      // any mix of the bits below.
      if (c.failReads && !test::FailFileReads())
        return 10;
      // One bit per call: 1 for register, 2 for unregister and 4 for look-up, so 7 means all three
      // threw.
      int failures = 0;
      try {
        RegisterProgId("New.Thing", "/n.so");
      } catch (const std::system_error &) {
        failures |= 1;
      }
      try {
        UnregisterProgId("Other");
      } catch (const std::system_error &) {
        failures |= 2;
      }
      try {
        LookupProgId("Quilmet.QTK");
      } catch (const std::system_error &) {
        failures |= 4;
      }
      return failures;
    });
    EXPECT_EQ(code, 7) << c.name << ": registration, removal and look-up must all fail";
    // Read rights come back before the checks that the content, the mode and the folder are as
    // they were.
    chmod(path.c_str(), 0644);
    EXPECT_EQ(Text(path), text) << c.name;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "no temporary left";
  }
}

// Gives a name that is unique per writer and index; for example, writer 3's entry 7 is W3007.
std::string WriterEntry(int writer, int i) {
  std::string name = "W";
  name += std::to_string(writer * 1000 + i);
  return name;
}

TEST_F(RegistryFile, RegistrationsAtTheSameTimeKeepEachOthersLines) {
  // Eight processes make 25 registrations each, 200 in all. A rewrite based on a read taken before
  // another writer's rewrite landed would drop that writer's lines.
  constexpr int Writers = 8, Each = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < Writers; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      for (int i = 0; i < Each; ++i) {
        try {
          RegisterProgId(WriterEntry(w, i), "/l.so");
        } catch (...) {
          code = 1;
        }
      }
      // _exit ends the child without running the parent's exit handlers or gtest's shutdown.
      _exit(code);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int missing = 0;
  for (int w = 0; w < Writers; ++w)
    for (int i = 0; i < Each; ++i)
      missing += !LookupProgId(WriterEntry(w, i)).has_value();
  EXPECT_EQ(missing, 0) << "lines lost by registrations running at the same time";
}

TEST(RegistryLocation, EnvironmentThenDataFolderThenHome) {
  // The home folder from the password database is the fallback when HOME is unset, empty or
  // relative.
  const passwd *entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::string databaseHome = entry->pw_dir;
  struct Case {
    const char *registry, *data, *home;
    std::string expected;
  };
  // An empty QUILMET_REGISTRY and a relative XDG_DATA_HOME are both passed over, so the path falls
  // through to HOME.
  const Case cases[] = {
      {"/r/file", "/data", "/h", "/r/file"},
      {nullptr, "/data", "/h", "/data/quilmet/components"},
      {"", "relative", "/h", "/h/.local/share/quilmet/components"},
      {nullptr, nullptr, "/h", "/h/.local/share/quilmet/components"},
      // Never a shared folder such as /tmp, where another user could plant a registry.
      {nullptr, nullptr, nullptr, databaseHome + "/.local/share/quilmet/components"},
      {nullptr, nullptr, "", databaseHome + "/.local/share/quilmet/components"},
      {nullptr, nullptr, "relative", databaseHome + "/.local/share/quilmet/components"},
  };
  test::ScopedVariable registry("QUILMET_REGISTRY", nullptr), data("XDG_DATA_HOME", nullptr),
      home("HOME", nullptr);
  for (const Case &c : cases) {
    registry.Set(c.registry);
    data.Set(c.data);
    home.Set(c.home);
    EXPECT_EQ(RegistryPath(), c.expected)
        << (c.registry ? c.registry : "-") << " " << (c.data ? c.data : "-") << " "
        << (c.home ? c.home : "-");
  }
}

// A registry that someone else could have changed counts as unreadable: look-up and registration
// both refuse it and leave every file as it was. These need no second user: mode bits suffice.
TEST_F(RegistryFile, RegistryOthersMayChangeIsRefused) {
  namespace fs = std::filesystem;
  // open is a folder anyone may write, used by the two cases with links.
  const std::string sub = dir / "sub", open = dir / "open", file = sub + "/components";
  const std::string text = "Quilmet.QTK\t/q.so\n";
  struct Case {
    const char *name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a folder above that its group may write", [&] { chmod(sub.c_str(), 0775); }},
      {"a folder above that anyone may write", [&] { chmod(sub.c_str(), 0777); }},
      {"a registry its group may write", [&] { chmod(file.c_str(), 0664); }},
      {"a registry anyone may write", [&] { chmod(file.c_str(), 0646); }},
      {"a link to a registry in a folder anyone may write",
       [&] {
         fs::rename(file, open + "/components");
         fs::create_symlink(open + "/components", file);
       }},
      {"a folder on the way that a link leads to, which anyone may write",
       [&] {
         fs::remove_all(sub);
         fs::create_symlink(open, sub);
         PutText(file, text);
       }},
  };
  // Each case rebuilds both folders from nothing, so one case's modes or links cannot carry into
  // the next.
  for (const Case &c : cases) {
    fs::remove_all(sub);
    fs::remove_all(open);
    fs::create_directories(sub);
    fs::create_directories(open);
    chmod(open.c_str(), 0777);
    PutText(file, text);
    c.arrange();
    EXPECT_THROW(LookupProgId("Quilmet.QTK"), UntrustedPath) << c.name;
    EXPECT_THROW(RegisterProgId("New.Thing", "/n.so"), UntrustedPath) << c.name;
    EXPECT_THROW(UnregisterProgId("Quilmet.QTK"), UntrustedPath) << c.name;
    EXPECT_EQ(Text(file), text) << c.name;
    // canonical follows any links to the real folder that holds the registry, which is where a
    // temporary would be left.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::canonical(file).parent_path()), {}), 1)
        << c.name << ": no temporary left";
  }
}

// With a umask of 002, as many systems give their users, a registration must still make a
// registry (and folders) that no one else may write, or the next look-up would refuse it.
// A first registration that cannot be written leaves no registry behind either.
TEST_F(RegistryFile, NewRegistryIsMadeSoThatItIsTrustedUnderAnyUmask) {
  const mode_t old = umask(002);
  {
    // While this is alive, writes fail from the first byte.
    const quil::test::DiskFullAfter full(0);
    EXPECT_THROW(RegisterProgId("Quilmet.QTK", "/q.so"), std::system_error);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "sub/components"));
  RegisterProgId("Quilmet.QTK", "/q.so");
  umask(old);
  EXPECT_EQ(LookupProgId("quilmet.qtk"), "/q.so");
  struct stat info {};
  ASSERT_EQ(stat((dir / "sub/components").c_str(), &info), 0);
  // 0644 and 0700 despite umask 002, which would otherwise have left group write on both and made
  // the registry untrusted.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  ASSERT_EQ(stat((dir / "sub").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

} // namespace
} // namespace quil::platform
