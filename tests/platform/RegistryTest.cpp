#include "Registry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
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
  void TearDown() override { unsetenv("QUILMET_REGISTRY"); }
  test::TempDir dir;
};

TEST_F(RegistryFile, LookupIgnoresCaseAndRegistrationReplaces) {
  EXPECT_FALSE(LookupProgId("Quilmet.QTK").has_value()) << "no file yet";
  RegisterProgId("Quilmet.QTK", "/a/one.so");
  RegisterProgId("Other.Thing", "/a/other.so");
  RegisterProgId("QUILMET.qtk", "/b/two.so");
  EXPECT_EQ(LookupProgId("quilmet.qtk"), "/b/two.so");
  EXPECT_EQ(LookupProgId("other.THING"), "/a/other.so");
  UnregisterProgId("quilmet.QTK");
  EXPECT_FALSE(LookupProgId("Quilmet.QTK").has_value());
  EXPECT_EQ(LookupProgId("Other.Thing"), "/a/other.so");
}

TEST_F(RegistryFile, RejectsEntriesThatWouldBreakTheFile) {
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
  PutText(path, "# made by hand\n\nno tab here\n\tno name\nQuilmet.QTK\t/old.so\nOther\t/o.so");
  RegisterProgId("quilmet.qtk", "/new.so");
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
  fs::create_symlink("../real/components", dir / "sub/components");
  RegisterProgId("Quilmet.QTK", "/q.so");
  EXPECT_TRUE(fs::is_symlink(dir / "sub/components")) << "the link stays a link";
  EXPECT_EQ(Text(dir / "real/components"), "Other\t/o.so\nQuilmet.QTK\t/q.so\n");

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
  // Anyone may write in the folder, so only reading the file can stop the rewrite.
  chmod(dir.path().c_str(), 0755);
  chmod(folder.c_str(), 0777);

  struct Case {
    const char *name;
    mode_t mode;
    bool failReads;
  };
  for (const Case &c : {Case{"no read rights", 0, false}, Case{"an I/O error", 0644, true}}) {
    chmod(path.c_str(), c.mode);
    const int code = test::RunInChild([&] {
      test::DropRootRights();
      if (c.failReads && !test::FailFileReads())
        return 10;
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
    chmod(path.c_str(), 0644);
    EXPECT_EQ(Text(path), text) << c.name;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "no temporary left";
  }
}

std::string WriterEntry(int writer, int i) {
  std::string name = "W";
  name += std::to_string(writer * 1000 + i);
  return name;
}

TEST_F(RegistryFile, RegistrationsAtTheSameTimeKeepEachOthersLines) {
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
  unsetenv("QUILMET_REGISTRY");
  const char *oldData = std::getenv("XDG_DATA_HOME");
  const std::string savedData = oldData ? oldData : "";
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(RegistryPath(), "/data/quilmet/components");
  unsetenv("XDG_DATA_HOME");
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
  EXPECT_EQ(RegistryPath(), home + "/.local/share/quilmet/components");
  setenv("QUILMET_REGISTRY", "/r/file", 1);
  EXPECT_EQ(RegistryPath(), "/r/file");
  unsetenv("QUILMET_REGISTRY");
  if (oldData)
    setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

} // namespace
} // namespace quil::platform
