// The main program's start-up up to the ready window, and the key chooser opening over 1,000 key
// files, on Qt's offscreen platform.
//
//   build/bench/startup_bench
#include "Files.h"
#include "KeyChooser.h"
#include "KeyFile.h"
#include "KeySearch.h"
#include "MainWindow.h"
#include "QuilcryptProgId.h"
#include "Registry.h"
#include "SharedState.h"
#include "StartUp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using namespace quil;

// Folder of the built sysk and engine files; each ProgramFolder copies sysk from it and registers
// the engine file found there.
const std::string BuiltSys = QUILMET_SYS_DIR;

// Shows no message boxes and answers every input box and file chooser with an empty string, so no
// benchmark waits on a user.
class SilentDialogs final : public platform::WindowOwnedDialogs {
public:
  using Dialogs::ShowMessage;
  void ShowMessage(const platform::MessageBoxRequest &) override {}
  std::string InputBox(const std::string &, const std::string &, bool) override { return {}; }
  std::string ChooseFileToOpen(const platform::FileOpenRequest &) override { return {}; }
};

// A fresh program folder per benchmark: its sys folder holds a copy of sysk, and QUILMET_REGISTRY
// points into it, so the engine's ProgID is registered inside the folder.
struct ProgramFolder {
  fs::path path;
  ProgramFolder() {
    // mkdtemp fills in the XXXXXX of the buffer in place, so path is taken from pattern only after
    // it succeeds.
    std::string pattern = (fs::temp_directory_path() / "quilmet-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    path = pattern;
    fs::create_directories(path / "sys");
    fs::copy_file(BuiltSys + "/sysk", path / "sys/sysk");
    setenv("QUILMET_REGISTRY", (path / "components").c_str(), 1);
    platform::RegisterProgId(engine::ProgId, BuiltSys + "/" + QUILMET_ENGINE_FILE);
  }
  ~ProgramFolder() {
    // The shared state gets its initial values again, dropping what a benchmark put in it, such as
    // the engine object, before the folder is removed.
    keys::InitSharedState();
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

void StartUpToReadyWindow(benchmark::State &state) {
  ProgramFolder folder;
  SilentDialogs dialogs;
  platform::WindowHooks hooks(dialogs);
  for (auto _ : state) {
    // Only the window's construction and StartUp are timed; closing the window and running the
    // events that follow are paused out.
    windows::MainWindow window(dialogs, {});
    const auto outcome = window.StartUp({folder.path.string(), {}, {}});
    if (outcome != windows::StartUpOutcome::Ready || !window.isVisible())
      state.SkipWithError("the start-up did not reach the ready window");
    state.PauseTiming();
    window.close();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(StartUpToReadyWindow)->Unit(benchmark::kMillisecond);

void KeyChooserOpeningOver1000Keys(benchmark::State &state) {
  ProgramFolder folder;
  SilentDialogs dialogs;
  platform::WindowHooks hooks(dialogs);
  // The engine is created and its DllLoad run once, before the loop, so no timed opening includes
  // it.
  keys::InitSharedState();
  keys::Shared().EngineObject = platform::ComponentObject::Create(engine::HostProgId);
  keys::Engine().CallVoid("DllLoad");
  // Ten distinct keys, each under a hundred names.
  fs::create_directories(folder.path / "KEY");
  // Key k's private key is 256 bytes of k + 1, so k = 0 gives all ones and k = 9 all tens; its
  // copies are named user<k>-0.KEY to user<k>-99.KEY.
  for (int k = 0; k < 10; ++k) {
    keys::HolderFields holder;
    holder.ValidUntil = {2036, 1, 1};
    holder.BirthDate = {1980, 1, 1};
    holder.UserName = "user" + std::to_string(k);
    keys::Bytes privateKey(256, static_cast<std::uint8_t>(k + 1));
    const keys::Bytes key = keys::BuildKeyRecord(holder, privateKey, "bench");
    for (int copy = 0; copy < 100; ++copy)
      platform::WriteFileAtomic(
          (folder.path / "KEY" / (holder.UserName + "-" + std::to_string(copy) + ".KEY")).string(),
          key);
  }
  std::string chosen;
  for (auto _ : state) {
    // Every opening as the first of a run: the key file list is scanned again.
    keys::KeyFiles().Clear();
    keys::KeyChooserForm chooser(chosen, folder.path.string(), dialogs);
    chooser.show();
    state.PauseTiming();
    chooser.close();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  // Reports how many key files the list held after the last opening.
  state.counters["keys"] = static_cast<double>(keys::KeyFiles().Size());
}
BENCHMARK(KeyChooserOpeningOver1000Keys)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // The last argument 0 keeps a platform the caller already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
