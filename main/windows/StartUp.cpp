#include "StartUp.h"

#include "Dialogs.h"
#include "Digests.h"
#include "Failures.h"
#include "Files.h"
#include "Hooks.h"
#include "QuilcryptProgId.h"
#include "QuilmetSettings.h"
#include "Registry.h"
#include "SharedState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <optional>
#include <system_error>

namespace quil::windows {
namespace {

namespace fs = std::filesystem;
using keys::Shared;

// Once the engine is bound, a failing step of the window's set-up is skipped and the start-up
// goes on.
template <class Step> void IgnoringErrors(Step step) {
  try {
    step();
  } catch (...) {
  }
}

void Refuse(StartUpWindow &window, platform::Dialogs &dialogs, const char *text) {
  dialogs.ShowMessage(text, ApplicationTitle);
  window.EndProgram();
}

// Checks the folder and the single copy, binds the engine and stirs the pool; every error thrown
// here leads to the install repair. An outcome when the start-up ends here.
std::optional<StartUpOutcome> BindEngine(StartUpWindow &window, platform::Dialogs &dialogs,
                                         const StartUpEnvironment &environment) {
  keys::InitSharedState();
  if (!environment.ProgramFolder.empty())
    Shared().ProgramFolder = environment.ProgramFolder;
  // The engine library in such a folder can never be registered: every start would repair again.
  if (!platform::FitsRegistryLine(Shared().ProgramFolder)) {
    Refuse(window, dialogs, FolderRefusedText);
    return StartUpOutcome::FolderRefused;
  }
  switch (environment.SingleCopy ? environment.SingleCopy() : SingleCopyCheck::Alone) {
  case SingleCopyCheck::AnotherCopy:
    dialogs.ShowMessage(SecondCopyText, SecondCopyTitle, platform::BoxIcon::Exclamation);
    window.EndProgram();
    return StartUpOutcome::SecondCopy;
  case SingleCopyCheck::NoLock:
    Refuse(window, dialogs, NoSingleCopyLockText);
    return StartUpOutcome::NoSingleCopyLock;
  case SingleCopyCheck::Alone:
    break;
  }
  Shared().EngineObject = platform::ComponentObject::Create(engine::HostProgId);
  window.DisableCommands();
  keys::Engine().CallVoid("DllLoad");
  keys::StirEntropyPool();
  window.SetStartSize();
  return std::nullopt;
}

// Only its owner may enter a new key folder: the keys in it are masked by passwords only. A
// folder that is there keeps its mode.
void CreateKeyFolder(const std::string &programFolder) {
  std::error_code error;
  const fs::path folder = keys::KeyFolderOf(programFolder);
  if (!fs::is_directory(folder, error))
    mkdir(folder.c_str(), 0700);
}

void WarnAndEnd(StartUpWindow &window, platform::Dialogs &dialogs, const char *warning) {
  dialogs.ShowMessage(std::string(warning) + "\r\n" + settings::WebAddress, ApplicationTitle);
  window.EndProgram();
}

// Opens the file the way the table is read: creating an empty one when it is missing, and for
// reading only when it may not be written. Non-blocking, so that a FIFO cannot hang the start.
int OpenSystemTable(const std::string &path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  return fd >= 0 ? fd : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

} // namespace

bool KeepsRunning(StartUpOutcome outcome) {
  return outcome == StartUpOutcome::Ready || outcome == StartUpOutcome::SelfTestFailed;
}

StartUpOutcome RunStartUp(StartUpWindow &window, platform::Dialogs &dialogs,
                          const StartUpEnvironment &environment) {
  try {
    if (const std::optional<StartUpOutcome> ended = BindEngine(window, dialogs, environment))
      return *ended;
  } catch (...) {
    const std::string folder =
        environment.ProgramFolder.empty() ? Shared().ProgramFolder : environment.ProgramFolder;
    RunInstallRepair(folder, dialogs, environment.StartHidden);
    window.EndProgram();
    return StartUpOutcome::InstallRepaired;
  }
  const std::string folder = Shared().ProgramFolder;
  IgnoringErrors([&] { window.SetIconFromProgramFolder(folder); });
  IgnoringErrors([&] { window.CentreAndShow(); });
  IgnoringErrors([&] { window.ShowBanner(); });
  IgnoringErrors([&] { window.LayOutButtonRow(); });
  if (!keys::EngineSelfTest()) {
    dialogs.ShowMessage(keys::SelfTestFailedText, ApplicationTitle);
    return StartUpOutcome::SelfTestFailed;
  }
  IgnoringErrors([&] { window.SetCaption(ReadyCaption); });
  CreateKeyFolder(folder);
  IgnoringErrors([&] { window.EnableCommands(); });
  ReadSystemTable(folder);
  switch (CheckSystemTable(settings::SystemTableDigest)) {
  case SystemTableCheck::Missing:
    WarnAndEnd(window, dialogs, SystemKeyMissingText);
    return StartUpOutcome::SystemTableRejected;
  case SystemTableCheck::Replaced:
    WarnAndEnd(window, dialogs, SystemKeyReplacedText);
    return StartUpOutcome::SystemTableRejected;
  case SystemTableCheck::Genuine:
    break;
  }
  IgnoringErrors([&] { window.SetPoolTimerInterval(PoolTimerInterval); });
  return StartUpOutcome::Ready;
}

void ReadSystemTable(const std::string &programFolder) {
  auto &table = Shared().SystemPublicTable;
  table.fill(0);
  const platform::FileDescriptor fd(OpenSystemTable(programFolder + "/sys/sysk"));
  struct stat info {};
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return; // only a regular file holds a table
  IgnoringErrors([&] { platform::ReadFully(fd.get(), table, "sysk"); }); // the tail stays zero
}

SystemTableCheck CheckSystemTable(const std::array<std::uint8_t, 16> &expected) {
  const auto &table = Shared().SystemPublicTable;
  if (std::accumulate(table.begin(), table.begin() + 16, 0u) == 0)
    return SystemTableCheck::Missing;
  try {
    const keys::Bytes digest = keys::DigestBytes(table);
    if (digest.size() >= 16 && std::equal(expected.begin(), expected.end(), digest.begin()))
      return SystemTableCheck::Genuine;
  } catch (...) {
  }
  return SystemTableCheck::Replaced;
}

std::string ShellQuoted(const std::string &text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string RepairScript(const std::string &programFolder) {
  return ShellQuoted(programFolder + "/sys/quilreg") + " /s " +
         ShellQuoted(programFolder + "/sys/" + QUILMET_ENGINE_FILE);
}

void RunInstallRepair(const std::string &programFolder, platform::Dialogs &dialogs,
                      const std::function<void(const std::string &)> &startHidden) {
  const std::string script = programFolder + "/" + RepairScriptName;
  bool written = true;
  try {
    const std::string text = RepairScript(programFolder);
    platform::WriteFileAtomic(
        script, std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
  } catch (...) {
    written = false;
  }
  if (written && startHidden)
    IgnoringErrors([&] { startHidden(script); });
  dialogs.ShowMessage(RepairText, ApplicationTitle, platform::BoxIcon::Critical);
  std::error_code error;
  fs::remove(script, error);
}

void PoolTimerTick() {
  IgnoringErrors([] { keys::StirEntropyPool(); });
}

} // namespace quil::windows
