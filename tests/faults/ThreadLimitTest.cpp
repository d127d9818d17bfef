// The file operations at the process's thread limit (ulimit -u, a container's pids limit): the
// first, a middle or the last thread start of an operation fails, and the operation still ends,
// in time, with its whole and right output and nothing else left in the folder.
#include "FileOperations.h"
#include "FuzzWorld.h"
#include "ScriptedDialogs.h"
#include "ScriptedFileWindow.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

namespace quil::fuzz {
namespace {

namespace fs = std::filesystem;
namespace M = windows::FileMessages;
using quil::test::ThreadLimitAfter;

Bytes Pattern(std::size_t n, std::uint8_t salt) {
  Bytes data(n);
  for (std::size_t i = 0; i < n; ++i)
    data[i] = static_cast<std::uint8_t>(i * 29 + salt + (i >> 11));
  return data;
}

std::set<std::string> Names(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

std::optional<Bytes> ReadIfThere(const std::string &path) {
  if (!fs::exists(path))
    return std::nullopt;
  return quil::test::ReadFile(path);
}

// Runs the operation on input with the file dialog's answer; its messages.
std::vector<std::string> RunOperation(void (windows::FileOperations::*operation)(),
                                      const std::string &input) {
  quil::test::ScriptedDialogs dialogs;
  dialogs.Answer(input);
  ScriptedFileWindow window(dialogs);
  windows::FileOperations operations(window, dialogs);
  (operations.*operation)();
  return dialogs.MessageTexts();
}

TEST(ThreadLimit, EncryptionAndDecryptionEndWholeWhicheverThreadCannotStart) {
  const World &world = TheWorld();
  const std::string folder = world.scratch + "/threads", doc = folder + "/doc";
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Several chunks of the pipeline and of the deciphering workers, below the size at which the
  // writer starts a thread of its own.
  const Bytes plain = Pattern((5 << 20) + 77, 3);
  PutFile(doc, plain);
  ASSERT_EQ(RunOperation(&windows::FileOperations::FileEncrypt, doc),
            std::vector<std::string>{M::Encrypted});
  const Bytes encrypted = quil::test::ReadFile(doc + ".qc");

  struct Case {
    const char *name;
    void (windows::FileOperations::*operation)();
    std::string input, output;
    const char *done;
    std::function<void()> arrange;
  } cases[] = {
      {"encrypt", &windows::FileOperations::FileEncrypt, doc, doc + ".qc", M::Encrypted,
       [&] {
         fs::remove(doc + ".qc");
         PutFile(doc, plain);
       }},
      {"decrypt", &windows::FileOperations::FileDecrypt, doc + ".qc", doc, M::Decrypted,
       [&] {
         fs::remove(doc);
         PutFile(doc + ".qc", encrypted);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // In a child, where a hang ends at the alarm and an abort ends the child only: 0 when the
    // operation told its completion, limited to allowed thread starts; 100 + the starts asked for
    // without a limit.
    const auto run = [&](std::size_t allowed) {
      c.arrange();
      return quil::test::RunInChild(
          [&] {
            const ThreadLimitAfter limit(allowed);
            const bool done =
                RunOperation(c.operation, c.input) == std::vector<std::string>{c.done};
            if (!done)
              return 1;
            return allowed == ThreadLimitAfter::NoLimit
                       ? 100 + static_cast<int>(limit.StartsAsked())
                       : 0;
          },
          60);
    };
    const int counted = run(ThreadLimitAfter::NoLimit);
    ASSERT_GT(counted, 101) << "the operation starts threads";
    const auto starts = static_cast<std::size_t>(counted - 100);
    // The first start fails, one in the middle, the last.
    for (const std::size_t allowed : std::set<std::size_t>{0, starts / 2, starts - 1}) {
      SCOPED_TRACE(testing::Message() << allowed << " of " << starts << " threads start");
      EXPECT_EQ(run(allowed), 0) << "1: no completion message; 142: hung; 134: aborted";
      EXPECT_EQ(Names(folder), (std::set<std::string>{"doc", "doc.qc"})) << "nothing else left";
      if (c.output == doc) {
        EXPECT_EQ(ReadIfThere(doc), plain);
      } else if (fs::exists(doc + ".qc")) {
        // A fresh message key: its decryption tells whether it is whole and right.
        fs::remove(doc);
        EXPECT_EQ(RunOperation(&windows::FileOperations::FileDecrypt, doc + ".qc"),
                  std::vector<std::string>{M::Decrypted});
        EXPECT_EQ(ReadIfThere(doc), plain);
      }
    }
  }
  fs::remove_all(folder);
}

} // namespace
} // namespace quil::fuzz
