// Every writer of the suite under faults: the process killed at random points of its write (a
// SIGKILL at a random time, and the file size limit's signal at a random byte), a full disk (the
// writer seam failing after some bytes) and a folder without write rights. Afterwards the target
// is the old file or the complete new one, and no temporary is left in its folder.
#include "FileOperations.h"
#include "Files.h"
#include "FuzzWorld.h"
#include "Identity.h"
#include "KeyFileLayout.h"
#include "KeyGeneration.h"
#include "LetterLoading.h"
#include "OutputNames.h"
#include "PasswordChange.h"
#include "RemarksSaving.h"
#include "ScriptedDialogs.h"
#include "ScriptedFileWindow.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "WorkKeyAssignment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace quil::fuzz {
namespace {

namespace fs = std::filesystem;
namespace L = keys::KeyFileLayout;
namespace M = windows::FileMessages;
using namespace keys::manager;

Bytes Pattern(std::size_t n, std::uint8_t salt) {
  Bytes data(n);
  for (std::size_t i = 0; i < n; ++i)
    data[i] = static_cast<std::uint8_t>(i * 13 + salt + (i >> 10));
  return data;
}

std::optional<Bytes> ReadIfThere(const std::string &path) {
  if (!fs::exists(path))
    return std::nullopt;
  return quil::test::ReadFile(path);
}

std::set<std::string> Names(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// One writer: the folder it writes into, the file it replaces or makes, how the folder looks
// before, and the write itself, which tells whether it reported success.
struct Writer {
  std::string folder;
  std::string target;
  std::function<void()> arrange;
  std::function<bool()> write;
  // Files of a chained operation that a kill between its steps leaves complete beside the target,
  // with the sizes they may have.
  std::map<std::string, std::set<std::uintmax_t>> intermediates = {};
  // The new bytes of a target that does not outlive the write (the repair script).
  std::optional<Bytes> transient = std::nullopt;
};

// The file operations through their window double; success is the operation's last message.
bool RunFileOperation(void (windows::FileOperations::*operation)(),
                      const std::vector<std::string> &answers, const char *done) {
  quil::test::ScriptedDialogs dialogs;
  for (const std::string &answer : answers)
    dialogs.Answer(answer);
  ScriptedFileWindow window(dialogs);
  windows::FileOperations operations(window, dialogs);
  (operations.*operation)();
  const auto messages = dialogs.MessageTexts();
  return !messages.empty() && messages.back() == done;
}

bool RunKeyCommand(void (*command)(keys::KeyManagerWindow &), ScriptedKeyManager &window,
                   const char *done) {
  command(window);
  return !window.messages.empty() && window.messages.back().find(done) != std::string::npos;
}

class WriterFaultsTest : public ::testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    const World &world = TheWorld();
    root = world.scratch + "/writers/" + GetParam();
    fs::remove_all(root);
    fs::create_directories(root);
    writer = Make(GetParam());
  }

  void TearDown() override { fs::remove_all(root); }

  // A folder of its own for the writer.
  std::string Folder(const std::string &name) {
    const std::string folder = root + "/" + name;
    fs::create_directories(folder);
    return folder;
  }

  Writer Make(const std::string &name);

  // The target's bytes after a normal write in a child, the folder as arranged; the child's time.
  Bytes NewBytes(std::chrono::microseconds &took) {
    writer.arrange();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(quil::test::RunInChild([&] { return writer.write() ? 0 : 1; }), 0)
        << "the writer works without faults";
    took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
    if (writer.transient)
      return *writer.transient;
    const std::optional<Bytes> written = ReadIfThere(writer.target);
    return written.value_or(Bytes{});
  }

  // The target is old (or absent when there was none) or new; the folder holds what it held
  // before, the target, and complete intermediates; a temporary is allowed only in the one window
  // the atomic writer leaves (killed between naming the new file and the rename), holding the new
  // bytes. Returns how the write ended: 0 old, 1 new, 2 in that window.
  int CheckAfterFault(const std::optional<Bytes> &old, const Bytes &fresh,
                      const std::set<std::string> &before, const std::string &when) {
    SCOPED_TRACE(when);
    const std::optional<Bytes> now = ReadIfThere(writer.target);
    const bool isOld = now == old, isNew = now && *now == fresh;
    EXPECT_TRUE(isOld || isNew) << "the target is neither the old file nor the new one: "
                                << (now ? now->size() : 0) << " bytes";
    int window = 0;
    const std::string targetName = fs::path(writer.target).filename().string();
    for (const std::string &name : Names(writer.folder)) {
      if (before.count(name) || name == targetName)
        continue;
      const std::string path = writer.folder + "/" + name;
      if (const auto found = writer.intermediates.find(name); found != writer.intermediates.end()) {
        EXPECT_TRUE(found->second.count(fs::file_size(path)))
            << name << " is not complete: " << fs::file_size(path) << " bytes";
        continue;
      }
      if (name.rfind("." + targetName + ".", 0) == 0 && isOld && !isNew &&
          quil::test::ReadFile(path) == fresh) {
        window = 2;
        continue;
      }
      ADD_FAILURE() << "left behind: " << name;
    }
    return window ? window : isNew ? 1 : 0;
  }

  std::string root;
  Writer writer;
};

Writer WriterFaultsTest::Make(const std::string &name) {
  const World &world = TheWorld();
  const auto keyWithBlock = [&](std::size_t keep) {
    Bytes key = world.work;
    std::fill(key.begin() + L::IdentityBlock.offset + keep, key.begin() + L::IdentityBlock.end(),
              0);
    return key;
  };
  const auto patched = [&](const std::string &folderName, Bytes old,
                           std::function<bool(const std::string &)> write) {
    const std::string folder = Folder(folderName), target = folder + "/work.KEY";
    return Writer{folder, target, [=] { PutFile(target, old); }, [=] { return write(target); }};
  };
  const std::size_t size = 3 << 20; // long enough to be killed while it writes
  // A file operation on the file "doc" of a folder of its own, writing doc + suffix.
  const auto operation = [&](const char *folderName, const char *suffix,
                             void (windows::FileOperations::*run)(), bool asksForKey,
                             const char *done, std::uint8_t salt) {
    const std::string folder = Folder(folderName), input = folder + "/doc";
    std::vector<std::string> answers{input};
    if (asksForKey)
      answers.push_back(world.workPath);
    return Writer{folder, input + suffix,
                  [=] {
                    for (const char *output : {".sc", ".qc", ".qs"})
                      fs::remove(input + output);
                    PutFile(input, Pattern(size, salt));
                  },
                  [=] { return RunFileOperation(run, answers, done); }};
  };
  if (name == "FileEncrypt")
    return operation("encrypt", ".qc", &windows::FileOperations::FileEncrypt, false, M::Encrypted,
                     1);
  if (name == "FileDecrypt") {
    const std::string folder = Folder("decrypt"), input = folder + "/data.qc";
    PutFile(folder + "/data", Pattern(size, 2));
    EXPECT_TRUE(
        RunFileOperation(&windows::FileOperations::FileEncrypt, {folder + "/data"}, M::Encrypted));
    fs::remove(folder + "/data");
    return {folder, folder + "/data", [=] { fs::remove(folder + "/data"); },
            [=] {
              return RunFileOperation(&windows::FileOperations::FileDecrypt, {input}, M::Decrypted);
            }};
  }
  if (name == "FileSign")
    return operation("sign", ".qs", &windows::FileOperations::FileSign, true, M::Signed, 3);
  // The encrypted file is named only as the joined file, with its signature: nothing else is
  // ever left beside it.
  if (name == "EncryptAndSign")
    return operation("both", ".sc", &windows::FileOperations::EncryptAndSign, true,
                     M::EncryptedAndSigned, 4);
  if (name == "DecryptAndVerify") {
    const std::string folder = Folder("split"), input = folder + "/doc.sc";
    PutFile(folder + "/doc", Pattern(size, 5));
    EXPECT_TRUE(RunFileOperation(&windows::FileOperations::EncryptAndSign,
                                 {folder + "/doc", world.workPath}, M::EncryptedAndSigned));
    fs::remove(folder + "/doc");
    // Success: the verification's report, no message.
    return {folder,
            folder + "/doc",
            [=] {
              for (const char *name : {"/doc", "/doc.qc", "/doc.qs"})
                fs::remove(folder + name);
            },
            [=] {
              quil::test::ScriptedDialogs dialogs;
              dialogs.Answer(input);
              ScriptedFileWindow window(dialogs);
              windows::FileOperations(window, dialogs).DecryptAndVerify();
              return dialogs.MessageTexts().empty() && fs::exists(folder + "/doc");
            },
            {{"doc.qc", {size + 332}}, {"doc.qs", {92}}}};
  }
  if (name == "KeyGeneration") {
    const std::string folder = world.programFolder + "/KEY";
    return {folder, folder + "/李四.KEY", [=] { fs::remove(folder + "/李四.KEY"); },
            [] {
              ScriptedKeyManager window;
              window.texts = {{UserNameBox, "李四"}, {PasswordOrRemarksBox, "口令"}};
              window.lists = {{BirthYearList, 1980}, {BirthMonthList, 5}, {BirthDayList, 1},
                              {ValidYearList, 2030}, {ValidMonthList, 1}, {ValidDayList, 15}};
              return RunKeyCommand(&keys::RunKeyGeneration, window, keys::KeyGenerationTexts::Done);
            }};
  }
  if (name == "PasswordChange")
    return patched("password", world.work, [](const std::string &target) {
      ScriptedKeyManager window;
      window.paths = {target};
      window.inputs = {World::WorkPassword, "新口令"};
      return RunKeyCommand(&keys::RunPasswordChange, window, keys::PasswordChangeTexts::Done);
    });
  if (name == "RemarksSaving")
    return patched("remarks", world.work, [](const std::string &target) {
      ScriptedKeyManager window;
      window.LoadedKeyPath = target;
      window.texts = {{PasswordOrRemarksBox, "新的备注"}};
      return RunKeyCommand(&keys::RunRemarksSaving, window, keys::RemarksSavingTexts::Done);
    });
  if (name == "WorkKeyAssignment") {
    const std::string certificate = Folder("assign") + "/账号.ID";
    PutFile(certificate, world.accountCertificate);
    return patched("assign", keyWithBlock(0), [=](const std::string &target) {
      ScriptedKeyManager window;
      window.paths = {world.managementPath, certificate, target};
      window.password = World::ManagementPassword;
      return RunKeyCommand(&keys::RunWorkKeyAssignment, window, "已指定");
    });
  }
  if (name == "LetterLoading") {
    const std::string letter = Folder("letter") + "/推荐.ca";
    PutFile(letter, world.letter);
    return patched(
        "letter", keyWithBlock(keys::identity::Letter.offset), [=](const std::string &target) {
          ScriptedKeyManager window;
          window.paths = {letter, target};
          return RunKeyCommand(&keys::RunLetterLoading, window, keys::LetterLoadingTexts::Done);
        });
  }
  // The repair script is written, started and removed: the start sees the whole script.
  const std::string folder = Folder("program"), script = folder + "/" + windows::RepairScriptName;
  const std::string text = windows::RepairScript(folder);
  return {folder,
          script,
          [=] { fs::remove(script); },
          [=] {
            bool whole = false;
            quil::test::ScriptedDialogs dialogs;
            windows::RunInstallRepair(folder, dialogs, [&](const std::string &path) {
              whole = quil::test::ReadFile(path) == Bytes(text.begin(), text.end());
              std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the shell starting
            });
            return whole;
          },
          {},
          Bytes(text.begin(), text.end())};
}

TEST_P(WriterFaultsTest, KilledAtAnyPointLeavesTheOldOrTheNewFileAndNoTemporary) {
  std::chrono::microseconds took{};
  writer.arrange();
  const std::optional<Bytes> old = ReadIfThere(writer.target);
  const Bytes fresh = NewBytes(took);
  ASSERT_FALSE(fresh.empty());
  ASSERT_NE(std::optional<Bytes>(fresh), old);
  std::mt19937_64 random(std::hash<std::string>{}(GetParam()));
  int outcomes[3] = {};
  constexpr int Kills = 24;
  for (int i = 0; i < 2 * Kills; ++i) {
    writer.arrange();
    const std::set<std::string> before = Names(writer.folder);
    const bool bySize = i % 2 == 1;
    // The file size limit stops the child with SIGXFSZ at a byte of its write.
    const rlim_t limit = std::uniform_int_distribution<rlim_t>(1, fresh.size())(random);
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, took.count())(random));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (bySize) {
        const rlimit value{limit, limit};
        setrlimit(RLIMIT_FSIZE, &value);
      }
      writer.write();
      _exit(0);
    }
    if (!bySize) {
      std::this_thread::sleep_for(delay);
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    outcomes[CheckAfterFault(old, fresh, before,
                             bySize ? "killed at byte " + std::to_string(limit)
                                    : "killed after " + std::to_string(delay.count()) + " us")]++;
  }
  std::printf("%s: %d kills left the old file, %d the new one, %d the new one under its "
              "temporary name\n",
              GetParam(), outcomes[0], outcomes[1], outcomes[2]);
  EXPECT_GT(outcomes[0], 0) << "some kill stopped the write before its end";
}

TEST_P(WriterFaultsTest, AFullDiskIsToldAndLeavesTheOldFileAndNoTemporary) {
  std::chrono::microseconds took{};
  const Bytes fresh = NewBytes(took);
  for (const std::uint64_t limit :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{fresh.size() / 2},
        std::uint64_t{fresh.size() - 1}}) {
    writer.arrange();
    const std::optional<Bytes> old = ReadIfThere(writer.target);
    const std::set<std::string> before = Names(writer.folder);
    {
      const quil::test::DiskFullAfter full(limit);
      EXPECT_FALSE(writer.write()) << "disk full after " << limit << " bytes";
    }
    EXPECT_EQ(CheckAfterFault(old, fresh, before, "disk full after " + std::to_string(limit)), 0);
    EXPECT_EQ(Names(writer.folder), before);
  }
}

TEST_P(WriterFaultsTest, AFolderWithoutWriteRightsIsToldAndLeavesTheOldFileAndNoTemporary) {
  writer.arrange();
  const std::optional<Bytes> old = ReadIfThere(writer.target);
  const std::set<std::string> before = Names(writer.folder);
  // Everything readable for the user nobody, the writer's folder not writable.
  for (const auto &entry : fs::recursive_directory_iterator(TheWorld().programFolder))
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
  fs::permissions(TheWorld().programFolder, fs::perms(0755));
  fs::permissions(writer.folder, fs::perms(0555));
  const int code = quil::test::RunInChild([&] {
    quil::test::DropRootRights();
    return writer.write() ? 1 : 0;
  });
  fs::permissions(writer.folder, fs::perms(0755));
  EXPECT_EQ(code, 0) << "the writer told the failure";
  const std::optional<Bytes> now = ReadIfThere(writer.target);
  EXPECT_EQ(now, old);
  EXPECT_EQ(Names(writer.folder), before);
}

// On a file system that keeps no modes (FAT) setting a file's permissions fails, and the write
// goes on without them; a real failure fails it and leaves the folder as it was. The target's name
// holds an empty file first, so that a new output replaces it as a rewrite replaces its file.
TEST_P(WriterFaultsTest, AFileSystemWithoutModesTakesTheWriteAndARealFailureFails) {
  if (writer.transient)
    GTEST_SKIP() << "a file that never outlives its write sets no modes";
  for (const int error : {ENOSYS, EPERM, EIO}) {
    SCOPED_TRACE("fchmod fails with " + std::to_string(error));
    writer.arrange();
    if (!fs::exists(writer.target))
      PutFile(writer.target, {});
    const std::optional<Bytes> old = ReadIfThere(writer.target);
    const std::set<std::string> before = Names(writer.folder);
    bool done = false;
    {
      const quil::test::ModeChangesFail refused(error);
      done = writer.write();
    }
    if (error == EIO) {
      EXPECT_FALSE(done) << "a failure taken for success";
      EXPECT_EQ(ReadIfThere(writer.target), old);
      EXPECT_EQ(Names(writer.folder), before);
      continue;
    }
    EXPECT_TRUE(done);
    EXPECT_NE(ReadIfThere(writer.target).value_or(Bytes{}), Bytes{});
    std::set<std::string> after = Names(writer.folder);
    for (const auto &[name, sizes] : writer.intermediates)
      after.erase(name); // the signature that decrypt and verify keeps
    EXPECT_EQ(after, before);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterFaultsTest,
                         ::testing::Values("FileEncrypt", "FileDecrypt", "FileSign",
                                           "EncryptAndSign", "DecryptAndVerify", "KeyGeneration",
                                           "PasswordChange", "RemarksSaving", "WorkKeyAssignment",
                                           "LetterLoading", "RepairScript"),
                         [](const auto &info) { return std::string(info.param); });

// In a folder where only a file's owner may rename it (sticky, as /tmp), another user's empty file
// under the output's name cannot be replaced: the name counts as taken, and the output takes the
// stamped name beside it.
TEST(OutputNames, AnotherUsersEmptyFileInASharedFolderGivesTheStampedName) {
  if (geteuid() != 0)
    GTEST_SKIP() << "another user's file needs root";
  const World &world = TheWorld();
  for (const auto &entry : fs::recursive_directory_iterator(world.programFolder))
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
  fs::permissions(world.programFolder, fs::perms(0755));
  const std::string shared = world.scratch + "/writers/shared";
  fs::remove_all(shared);
  fs::create_directories(shared);
  fs::permissions(world.scratch, fs::perms(0755));
  fs::permissions(world.scratch + "/writers", fs::perms(0755));
  fs::permissions(shared, fs::perms(01777));
  const std::string input = shared + "/x.doc";
  PutFile(input, Pattern(1000, 6));
  fs::permissions(input, fs::perms(0644));
  PutFile(input + ".qc", {}); // root's
  const int code = quil::test::RunInChild([&] {
    quil::test::DropRootRights();
    return RunFileOperation(&windows::FileOperations::FileEncrypt, {input}, M::Encrypted) ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "the encryption failed";
  EXPECT_EQ(fs::file_size(input + ".qc"), 0u);
  std::set<std::string> outputs = Names(shared);
  outputs.erase("x.doc");
  outputs.erase("x.doc.qc");
  ASSERT_EQ(outputs.size(), 1u) << "one output beside the other user's file";
  const std::string output = *outputs.begin();
  EXPECT_TRUE(output.starts_with("x ") && output.ends_with(" .doc.qc")) << output;
  EXPECT_EQ(fs::file_size(shared + "/" + output), 1000u + 332);
  fs::remove_all(shared);
}

// The atomic writer on a real full disk: a small memory file system, mounted in a mount name
// space of a child (where the system allows it).
TEST(AtomicFileWriterOnAFullDisk, FailsWithoutTouchingTheTargetAndFreesTheSpace) {
  quil::test::TempDir dir;
  const int code = quil::test::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0)
      return 77;
    const std::string target = dir / "key.KEY";
    platform::WriteFileAtomic(target, Pattern(100'000, 1));
    try {
      platform::WriteFileAtomic(target, Pattern(200'000, 2));
      return 1;
    } catch (const std::system_error &error) {
      if (error.code().value() != ENOSPC)
        return 2;
    }
    if (quil::test::ReadFile(target) != Pattern(100'000, 1) || Names(dir.path()).size() != 1)
      return 3;
    // The failed write's space is free again: a file as large as the old one fits beside it.
    platform::WriteFileAtomic(dir / "other", Pattern(100'000, 3));
    return 0;
  });
  if (code == 77)
    GTEST_SKIP() << "no mount name space here";
  EXPECT_EQ(code, 0);
}

} // namespace
} // namespace quil::fuzz
