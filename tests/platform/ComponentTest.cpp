// The engine library as every host uses it: registered, created by ProgID, called by name.
#include "ComponentHost.h"
#include "Registry.h"
#include "TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace quil::platform {
namespace {

namespace fs = std::filesystem;
using test::BoxRecorder;
using test::TempDir;

const std::string SysDir = QUILMET_SYS_DIR;
const std::string EngineFile = SysDir + "/" + QUILMET_ENGINE_FILE;

class EngineHost : public ::testing::Test {
protected:
  void SetUp() override { setenv("QUILMET_REGISTRY", registry.c_str(), 1); }
  void TearDown() override { unsetenv("QUILMET_REGISTRY"); }

  static int RunRegistrationTool(const std::string &arguments) {
    const std::string command = "'" + SysDir + "/quilreg' " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The start-up self-test: key of 257 zero bytes, QTK2(QuKey(key), QTK1(key, 0)) must be 0.
  static bool SelfTestPasses(const ComponentObject &engine) {
    const Bytes key(257, 0);
    const Bytes table = engine.Call("QuKey", {&key});
    const Bytes zero(48, 0);
    const Bytes inverse = engine.Call("QTK1", {&key, &zero});
    return engine.Call("QTK2", {&table, &inverse}) == zero;
  }

  // A copy of the built library in a folder of its own, optionally changed so its digest differs.
  std::string CopyLibrary(bool changeDigest) {
    const std::string copy = other / QUILMET_ENGINE_FILE;
    fs::copy_file(EngineFile, copy);
    if (changeDigest) {
      Bytes bytes = test::ReadFile(copy);
      bytes.push_back(0);
      test::WriteFile(copy, bytes);
    }
    return copy;
  }

  TempDir dir;
  TempDir other;
  std::string registry = dir / "components";
};

TEST_F(EngineHost, RegisteredEngineIsCreatedByNameInAnyCaseAndPassesTheSelfTest) {
  ASSERT_EQ(RunRegistrationTool("/s '" + EngineFile + "'"), 0);
  EXPECT_EQ(LookupProgId("Quilmet.QTK"), fs::canonical(EngineFile).string());

  BoxRecorder boxes;
  ComponentObject engine = ComponentObject::Create("quilmet.qtk");
  EXPECT_TRUE(boxes.boxes().empty()) << "creation shows nothing";
  engine.CallVoid("DllLoad");
  ASSERT_EQ(boxes.boxes().size(), 1u) << "the rights notice only: the built RND fits";
  EXPECT_TRUE(SelfTestPasses(engine));

  ComponentObject again = ComponentObject::Create("QUILMET.qtk");
  EXPECT_FALSE(SelfTestPasses(again)) << "a fresh instance has zeroed tables";
  again.CallVoid("dllload");
  EXPECT_TRUE(SelfTestPasses(again));
}

TEST_F(EngineHost, PrivateAndPublicTransformsInvertEachOtherWithTheBuiltDictionary) {
  RegisterProgId("Quilmet.QTK", EngineFile);
  BoxRecorder boxes;
  ComponentObject engine = ComponentObject::Create("Quilmet.QTK");
  engine.CallVoid("DllLoad");
  BoundMethod quKey = engine.Bind("QuKey"), qtk1 = engine.Bind("QTK1"), qtk2 = engine.Bind("QTK2");

  std::mt19937 random(29);
  auto randomBlock = [&] {
    std::uint32_t digits[16];
    Bytes block(48);
    for (int c = 0; c < 16; ++c) {
      digits[c] = random() % 16'777'214;
      block[c] = digits[c] & 255;
      block[16 + c] = (digits[c] >> 8) & 255;
      block[32 + c] = digits[c] >> 16;
    }
    return block;
  };
  for (int trial = 0; trial < 5; ++trial) {
    Bytes key(256);
    for (auto &b : key)
      b = static_cast<std::uint8_t>(random());
    const Bytes keyCopy = key;
    const Bytes table = quKey.Call({&key});
    const Bytes tableCopy = table;
    for (int i = 0; i < 3; ++i) {
      const Bytes x = randomBlock();
      const Bytes xCopy = x;
      const Bytes wrapped = qtk2.Call({&table, &x});
      EXPECT_EQ(qtk1.Call({&key, &wrapped}), x);
      const Bytes signature = qtk1.Call({&key, &x});
      EXPECT_EQ(qtk2.Call({&table, &signature}), x);
      EXPECT_EQ(x, xCopy);
    }
    EXPECT_EQ(key, keyCopy);
    EXPECT_EQ(table, tableCopy);
  }
}

TEST_F(EngineHost, MismatchedOrMissingDictionaryFailsTheSelfTest) {
  BoxRecorder boxes;
  {
    const std::string library = CopyLibrary(true);
    fs::create_symlink(SysDir + "/RND", other / "RND");
    RegisterProgId("Quilmet.QTK", library);
    ComponentObject engine = ComponentObject::Create("quilmet.qtk");
    engine.CallVoid("DllLoad");
    EXPECT_FALSE(SelfTestPasses(engine)) << "a rebuilt library no longer fits the dictionary";
  }
  fs::remove_all(other.path());
  fs::create_directory(other.path());
  boxes.clear();
  {
    const std::string library = CopyLibrary(false);
    RegisterProgId("Quilmet.QTK", library);
    ComponentObject engine = ComponentObject::Create("quilmet.qtk");
    engine.CallVoid("DllLoad");
    EXPECT_TRUE(fs::exists(other / "RND"));
    EXPECT_EQ(fs::file_size(other / "RND"), 0u);
    ASSERT_EQ(boxes.texts().size(), 2u);
    EXPECT_EQ(boxes.texts()[1], "系统异常，字典RND文件未正确配置！");
    EXPECT_FALSE(SelfTestPasses(engine));
  }
}

TEST_F(EngineHost, CreationFailsCleanly) {
  EXPECT_THROW(ComponentObject::Create("quilmet.qtk"), CreationError) << "not registered";
  RegisterProgId("Quilmet.QTK", dir / "gone.so");
  EXPECT_THROW(ComponentObject::Create("quilmet.qtk"), CreationError) << "file missing";
  test::WriteFile(dir / "text.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
  RegisterProgId("Quilmet.QTK", dir / "text.so");
  EXPECT_THROW(ComponentObject::Create("quilmet.qtk"), CreationError) << "no library";
  RegisterProgId("Quilmet.QTK", SysDir + "/" + QUILMET_PLATFORM_FILE);
  EXPECT_THROW(ComponentObject::Create("quilmet.qtk"), CreationError) << "no class factory";
  RegisterProgId("Other.Thing", EngineFile);
  EXPECT_THROW(ComponentObject::Create("Other.Thing"), CreationError) << "no such class there";

  RegisterProgId("Quilmet.QTK", EngineFile);
  EXPECT_EQ(test::RunInChild([] {
              if (!test::FailFileReads())
                return 10;
              try {
                ComponentObject::Create("quilmet.qtk");
              } catch (const CreationError &) {
                return 0;
              }
              return 1;
            }),
            0)
      << "a registry that cannot be read";
}

// A FIFO registered as the library (or given to the registration tool) must not block: it is no
// library file.
TEST_F(EngineHost, FifoInPlaceOfTheLibraryFailsWithoutBlocking) {
  const std::string fifo = dir / "Quilcrypt.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RegisterProgId("Quilmet.QTK", fifo);
  const int created = test::RunInChild(
      [] {
        try {
          ComponentObject::Create("quilmet.qtk");
        } catch (const CreationError &) {
          return 0;
        }
        return 1;
      },
      10);
  EXPECT_EQ(created, 0) << 128 + SIGALRM << " means it blocked";

  const std::string tool = SysDir + "/quilreg";
  const int registered = test::RunInChild(
      [&] {
        execl(tool.c_str(), tool.c_str(), "/s", fifo.c_str(), static_cast<char *>(nullptr));
        return 126;
      },
      10);
  EXPECT_NE(registered, 0);
  EXPECT_NE(registered, 128 + SIGALRM) << "the registration tool blocked";
}

TEST_F(EngineHost, CallErrorsLeaveTheInstanceUsable) {
  RegisterProgId("Quilmet.QTK", EngineFile);
  ComponentObject engine = ComponentObject::Create("quilmet.qtk");
  EXPECT_THROW(engine.Bind("NoSuchMethod"), CallError);
  const Bytes one(1, 0);
  EXPECT_THROW(engine.Call("QTK2", {&one}), CallError) << "one argument short";
  EXPECT_THROW(engine.Call("DllLoad", {}), CallError) << "DllLoad gives no array";

  // A dictionary that cannot be opened: DllLoad fails as a call error.
  const std::string library = CopyLibrary(false);
  fs::create_symlink(other / "RND", other / "RND");
  RegisterProgId("Quilmet.QTK", library);
  BoxRecorder boxes;
  ComponentObject broken = ComponentObject::Create("quilmet.qtk");
  EXPECT_THROW(broken.CallVoid("DllLoad"), CallError);
  EXPECT_EQ(broken.Call("qtk3", {nullptr}), engine.Call("QTK3", {&one}))
      << "after an error the instance works; a missing array counts as empty";
}

TEST_F(EngineHost, NoticesReturnAnEmptyResultAfterTheirBox) {
  RegisterProgId("Quilmet.QTK", EngineFile);
  ComponentObject engine = ComponentObject::Create("quilmet.qtk");
  BoxRecorder boxes;
  for (const char *method : {"ForSale", "DllRight"}) {
    const CallResult result = engine.Bind(method).Invoke({});
    EXPECT_FALSE(result.failed);
    EXPECT_FALSE(result.value.has_value()) << method;
  }
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_NE(boxes.boxes()[0].text.find("\r\n\r\n"), std::string::npos)
      << "two lines, one empty between";
}

TEST_F(EngineHost, LibraryCanUnloadOnlyWithoutLiveInstances) {
  void *handle = dlopen(EngineFile.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto canUnload = reinterpret_cast<DllStatusFn>(dlsym(handle, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), ResultOk);
  {
    ComponentObject engine = ComponentObject::CreateFromLibrary(EngineFile, "Quilmet.QTK");
    EXPECT_EQ(canUnload(), ResultFalse);
  }
  EXPECT_EQ(canUnload(), ResultOk);
  dlclose(handle);
}

TEST_F(EngineHost, RegistrationToolRegistersAndUnregisters) {
  EXPECT_EQ(RunRegistrationTool("'" + EngineFile + "'"), 0);
  EXPECT_TRUE(LookupProgId("quilmet.qtk").has_value());
  EXPECT_EQ(RunRegistrationTool("/u /s '" + EngineFile + "'"), 0);
  EXPECT_FALSE(LookupProgId("quilmet.qtk").has_value());
  EXPECT_NE(RunRegistrationTool("/s '" + (dir / "missing.so") + "'"), 0);
  EXPECT_NE(RunRegistrationTool("/s"), 0);
}

} // namespace
} // namespace quil::platform
