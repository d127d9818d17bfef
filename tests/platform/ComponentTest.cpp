// The engine library as every host uses it: registered, created by ProgID, called by name.
#include "ComponentHost.h"
#include "LoadHooks.h"
#include "Registry.h"
#include "TestSupport.h"
#include "TrustedPath.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

namespace quil::platform {
namespace {

namespace fs = std::filesystem;
using test::BoxRecorder;
using test::TempDir;

const std::string SysDir = QUILMET_SYS_DIR;
const std::string EngineFile = SysDir + "/" + QUILMET_ENGINE_FILE;
const std::string HostileLibrary = QUILMET_HOSTILE_LIBRARY;

void PutText(const std::string &path, const std::string &text) {
  test::WriteFile(path, Bytes(text.begin(), text.end()));
}

std::string Text(const std::string &path) {
  const Bytes bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs the registration tool with the arguments (quoted already): its exit code and everything
// it wrote to standard output and standard error.
std::pair<int, std::string> RegistrationToolOutput(const std::string &arguments) {
  const std::string command = "'" + SysDir + "/quilreg' " + arguments + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return {-1, ""};
  std::string output;
  for (int c; (c = std::fgetc(pipe)) != EOF;)
    output += static_cast<char>(c);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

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

// Every block the heap can still give, down to the smallest, kept in a list through the blocks so
// that none is given again and the compiler cannot drop the allocations.
void *volatile keptBlocks = nullptr;
void UseUpTheHeap() {
  for (std::size_t size = std::size_t{1} << 20; size >= sizeof(void *);) {
    auto *block = static_cast<void **>(std::malloc(size));
    if (block == nullptr) {
      size /= 2;
      continue;
    }
    *block = keptBlocks;
    keptBlocks = block;
  }
}

// Memory run out inside a method reaches the host as a failed allocation of its own, not as a
// call error whose text names the exception. In a child whose heap and address space are used up
// but for a little room for the host's own error path, which a failed allocation would otherwise
// turn into one of the host's.
TEST_F(EngineHost, MemoryRunOutInAMethodIsAFailedAllocationOfTheHost) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the program when an allocation fails";
#else
  RegisterProgId("Quilmet.QTK", EngineFile);
  const ComponentObject engine = ComponentObject::Create("quilmet.qtk");
  const BoundMethod quKey = engine.Bind("QuKey");
  const Bytes key(257, 0);
  // Smaller than each of the tables the method allocates.
  constexpr std::size_t MethodAllocation = 16 << 10;
  const int code = test::RunInChild([&] {
    test::LimitAddressSpace(0);
    void *room = std::malloc(4096);
    if (room == nullptr)
      return 4;
    UseUpTheHeap();
    std::free(room);
    void *volatile probe = std::malloc(MethodAllocation);
    if (probe != nullptr)
      return 3;
    try {
      quKey.Call({&key});
    } catch (const std::bad_alloc &) {
      return 0;
    } catch (const CallError &) {
      return 2;
    }
    return 1;
  });
  EXPECT_EQ(code, 0) << "1: the call succeeded; 2: a call error; 3: the heap was not used up; "
                        "4: no room from the start";
#endif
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

// The library is checked and then loaded: another file put under its name in between (here one of
// this user's own, which would pass the check itself) must not be what runs.
TEST_F(EngineHost, WhatIsLoadedIsTheFileChecked) {
  const std::string library = CopyLibrary(false);
  const std::string swapped = other / "swapped.so";
  fs::copy_file(HostileLibrary, swapped);
  const std::string marker = dir / "loaded";
  const test::ScopedVariable markerVariable("QUIL_TEST_MARKER", marker.c_str());
  const test::BeforeLoad swap("", [&] { fs::rename(swapped, library); });
  EXPECT_NO_THROW(ComponentObject::CreateFromLibrary(library, "Quilmet.QTK"));
  EXPECT_TRUE(swap.Ran()) << "the name was not swapped before the load";
  EXPECT_FALSE(fs::exists(marker)) << "the file put in place after the check was loaded";
}

// Loaded through its descriptor, a library is known to the loader by the descriptor's name. A
// later library opened on the same descriptor number must not be taken for the one before.
TEST_F(EngineHost, EachLibraryLoadedIsTheOneNamed) {
  const std::string platformFile = SysDir + "/" + QUILMET_PLATFORM_FILE;
  EXPECT_THROW(ComponentObject::CreateFromLibrary(platformFile, "Quilmet.QTK"), CreationError)
      << "no class factory in the platform library";
  ComponentObject engine = ComponentObject::CreateFromLibrary(EngineFile, "Quilmet.QTK");
  const std::string library = CopyLibrary(true);
  ComponentObject copy = ComponentObject::CreateFromLibrary(library, "Quilmet.QTK");
  // Each instance digests its own file: the changed copy builds other permutations.
  BoxRecorder boxes;
  engine.CallVoid("DllLoad");
  fs::create_symlink(SysDir + "/RND", other / "RND");
  copy.CallVoid("DllLoad");
  EXPECT_TRUE(SelfTestPasses(engine));
  EXPECT_FALSE(SelfTestPasses(copy)) << "the copy was taken for the engine loaded before";
}

// Another local user, nobody, plants his library and a registry naming it in a folder that
// everyone may add to (root's, with the sticky bit, as /tmp is). Whatever way leads there, the
// library must never be loaded: its constructor would leave the marker.
class OtherUsersLibrary : public EngineHost {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root, to act as a second user (nobody) with setuid";
    EngineHost::SetUp();
    setenv("QUIL_TEST_MARKER", marker.c_str(), 1);
    ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
    ASSERT_EQ(test::RunInChild([&] {
                test::DropRootRights();
                fs::create_directory(his);
                fs::copy_file(HostileLibrary, hisLibrary);
                PutText(his + "/components", "Quilmet.QTK\t" + hisLibrary + "\n");
                PutText(shared / "components", "Quilmet.QTK\t" + hisLibrary + "\n");
                return 0;
              }),
              0);
    struct stat info {};
    ASSERT_EQ(stat(hisLibrary.c_str(), &info), 0);
    ASSERT_EQ(info.st_uid, test::NobodyUid());
  }
  void TearDown() override {
    unsetenv("QUIL_TEST_MARKER");
    EngineHost::TearDown();
  }

  TempDir shared;
  const std::string his = shared / "his";
  const std::string hisLibrary = his + "/Quilcrypt.so";
  const std::string marker = other / "loaded";
};

TEST_F(OtherUsersLibrary, IsNeverLoadedWhateverWayLeadsToIt) {
  const std::string mine = dir / "components";
  struct Case {
    const char *name;
    std::function<std::string()> arrange; // gives the registry to use
  };
  const Case cases[] = {
      {"his registry naming his library", [&] { return his + "/components"; }},
      {"his registry in the shared folder", [&] { return shared / "components"; }},
      {"my registry, a link to his",
       [&] {
         fs::create_symlink(his + "/components", mine);
         return mine;
       }},
      {"my registry naming his library",
       [&] {
         PutText(mine, "Quilmet.QTK\t" + hisLibrary + "\n");
         return mine;
       }},
      {"my registry naming a link of mine to his library",
       [&] {
         fs::create_symlink(hisLibrary, dir / "Quilcrypt.so");
         PutText(mine, "Quilmet.QTK\t" + (dir / "Quilcrypt.so") + "\n");
         return mine;
       }},
      {"a link of mine on the way to his folder",
       [&] {
         fs::create_symlink(his, dir / "way");
         return dir / "way/components";
       }},
  };
  for (const Case &c : cases) {
    for (const auto &entry : fs::directory_iterator(dir.path()))
      fs::remove_all(entry.path());
    setenv("QUILMET_REGISTRY", c.arrange().c_str(), 1);
    EXPECT_THROW(ComponentObject::Create("quilmet.qtk"), CreationError) << c.name;
    EXPECT_FALSE(fs::exists(marker)) << c.name << ": his library was loaded";
    fs::remove(marker);
  }
}

// The registration tool refuses his registry, with a message even when asked to be silent, and
// refuses to load his library.
TEST_F(OtherUsersLibrary, RegistrationToolRefusesHisRegistryAndHisLibrary) {
  const std::string hisRegistry = his + "/components";
  const std::string before = Text(hisRegistry);
  setenv("QUILMET_REGISTRY", hisRegistry.c_str(), 1);
  const auto [code, output] = RegistrationToolOutput("/s '" + EngineFile + "'");
  EXPECT_NE(code, 0);
  EXPECT_NE(output.find("refusing the registry: " + hisRegistry + " is not trusted"),
            std::string::npos)
      << output;
  EXPECT_EQ(Text(hisRegistry), before);

  setenv("QUILMET_REGISTRY", registry.c_str(), 1);
  const auto [libraryCode, libraryOutput] = RegistrationToolOutput("/s '" + hisLibrary + "'");
  EXPECT_NE(libraryCode, 0);
  EXPECT_NE(libraryOutput.find("refusing the library: " + hisLibrary + " is not trusted"),
            std::string::npos)
      << libraryOutput;
  EXPECT_FALSE(fs::exists(marker)) << "his library was loaded";
  EXPECT_FALSE(fs::exists(registry));
}

// A library the registry names through a folder missing at the check: nobody makes the folder,
// with his library in it, before the host looks at the file.
TEST_F(OtherUsersLibrary, LibraryPathWithAMissingFolderIsRefused) {
  const std::string gone = shared / "gone";
  const std::string library = gone + "/Quilcrypt.so";
  const test::BeforeLoad plant(library, [&] {
    test::RunInChild([&] {
      test::DropRootRights();
      fs::create_directory(gone);
      fs::copy_file(HostileLibrary, library);
      return 0;
    });
  });
  RegisterProgId("Quilmet.QTK", library);
  EXPECT_THROW(ComponentObject::Create("quilmet.qtk"), CreationError);
  EXPECT_FALSE(fs::exists(marker)) << "his library was loaded";
}

// His link, in the shared folder, to a library or a folder of mine: where it leads is his choice,
// so it is not followed, though what it leads to is mine. My own link to the same is.
TEST_F(OtherUsersLibrary, LibraryThroughHisLinkIsRefused) {
  const std::string library = CopyLibrary(false);
  struct Case {
    const char *name;
    std::string target, path;
  };
  const Case cases[] = {
      {"his link to my library", library, shared / "Quilcrypt.so"},
      {"his link to my folder on the way", other.path().string(),
       shared / "way/" QUILMET_ENGINE_FILE},
  };
  for (const Case &c : cases) {
    const std::string link = c.path.substr(0, c.path.find('/', shared.path().string().size() + 1));
    fs::create_symlink(c.target, link);
    ASSERT_EQ(lchown(link.c_str(), test::NobodyUid(), test::NobodyGid()), 0);
    EXPECT_THROW(ComponentObject::CreateFromLibrary(c.path, "Quilmet.QTK"), CreationError)
        << c.name;
    const auto [code, output] = RegistrationToolOutput("/s '" + c.path + "'");
    EXPECT_EQ(code, 3) << c.name;
    EXPECT_NE(output.find("refusing the library: " + c.path + " is not trusted"), std::string::npos)
        << c.name << ": " << output;
    EXPECT_FALSE(fs::exists(registry)) << c.name << ": registered";

    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    EXPECT_NO_THROW(ComponentObject::CreateFromLibrary(c.path, "Quilmet.QTK"))
        << c.name << ", made mine";
    fs::remove(link);
  }
}

// His link where the registry is looked for: registration neither writes through it, to a file
// of mine, nor makes the file a dangling one names.
TEST_F(OtherUsersLibrary, RegistryThroughHisLinkIsNeverWritten) {
  const std::string mine = dir / "mine";
  const std::string kept = "Other.Thing\t/o.so\n";
  struct Case {
    const char *name;
    std::string target, registry;
  };
  const Case cases[] = {
      {"his link to a file of mine", mine, shared / "quilmet-components"},
      {"his link to a missing file", dir / "made", shared / "quilmet-components"},
      {"his link to my folder on the way", dir.path().string(), shared / "way/mine"},
  };
  for (const Case &c : cases) {
    PutText(mine, kept);
    fs::remove(dir / "made");
    const std::string link =
        c.registry.substr(0, c.registry.find('/', shared.path().string().size() + 1));
    fs::create_symlink(c.target, link);
    ASSERT_EQ(lchown(link.c_str(), test::NobodyUid(), test::NobodyGid()), 0);
    setenv("QUILMET_REGISTRY", c.registry.c_str(), 1);

    const auto [code, output] = RegistrationToolOutput("/s '" + EngineFile + "'");
    EXPECT_EQ(code, 6) << c.name;
    EXPECT_NE(output.find("refusing the registry: " + c.registry + " is not trusted"),
              std::string::npos)
        << c.name << ": " << output;
    EXPECT_THROW(RegisterProgId("Quilmet.QTK", EngineFile), UntrustedPath) << c.name;
    EXPECT_THROW(UnregisterProgId("Other.Thing"), UntrustedPath) << c.name;
    EXPECT_THROW(LookupProgId("Other.Thing"), UntrustedPath) << c.name;
    EXPECT_EQ(Text(mine), kept) << c.name;
    EXPECT_FALSE(fs::exists(dir / "made")) << c.name << ": a file made through his link";
    fs::remove(link);
  }
}

// Without HOME and any other setting, the registry used to be looked for in /tmp, where nobody
// could plant one. In a child with its own empty /tmp and home folder, nobody plants it there; the
// program and the registration tool must use the home folder of the password database.
TEST(RegistryWithoutHome, IsTheHomeFolderOfThePasswordDatabaseNeverTmp) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to act as a second user (nobody) with setuid";
  const passwd *entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::string home = entry->pw_dir;
  const int code = test::RunInChild([&] {
    if (!test::PrivateFolders({"/tmp", home}))
      return 77;
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("QUILMET_REGISTRY");
    setenv("QUIL_TEST_MARKER", "/tmp/loaded", 1);
    const std::string planted = "/tmp/.local/share/quilmet";
    if (test::RunInChild([&] {
          test::DropRootRights();
          fs::create_directories(planted);
          fs::copy_file(HostileLibrary, planted + "/Quilcrypt.so");
          PutText(planted + "/components", "Quilmet.QTK\t" + planted + "/Quilcrypt.so\n");
          return 0;
        }) != 0)
      return 76;
    int faults = 0;
    try {
      ComponentObject::Create("quilmet.qtk");
      faults |= 1;
    } catch (const CreationError &) {
    }
    if (fs::exists("/tmp/loaded"))
      faults |= 2;
    if (RegistrationToolOutput("/s '" + EngineFile + "'").first != 0)
      faults |= 4;
    try {
      if (LookupProgId("quilmet.qtk") != fs::canonical(EngineFile).string())
        faults |= 8;
    } catch (const std::exception &) {
      faults |= 8;
    }
    if (Text(planted + "/components") != "Quilmet.QTK\t" + planted + "/Quilcrypt.so\n")
      faults |= 16;
    return faults;
  });
  if (code == 77)
    GTEST_SKIP() << "the system allows no private mounts, needed for a /tmp of the test's own";
  EXPECT_EQ(code & 1, 0) << "created from the registry in /tmp";
  EXPECT_EQ(code & 2, 0) << "his library was loaded";
  EXPECT_EQ(code & 4, 0) << "the registration tool failed";
  EXPECT_EQ(code & 8, 0) << "the engine is not registered in the home folder";
  EXPECT_EQ(code & 16, 0) << "the registration tool wrote into his registry";
  EXPECT_LT(code, 32) << "exit code " << code;
}

} // namespace
} // namespace quil::platform
