#include "Registry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
