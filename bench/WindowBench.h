// What the benchmarks of the main program's windows share: a temporary program folder with the
// built engine loaded into the shared state, and a main that runs the benchmarks inside a Qt
// application.
#pragma once

#include "ComponentHost.h"
#include "QuilcryptProgId.h"
#include "Registry.h"
#include "SharedState.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace quil::bench {

// Registers the built engine in a registry inside folder, gives the shared state its initial
// values with folder as the program folder, creates the engine by its ProgID and runs DllLoad.
inline void LoadEngine(const std::filesystem::path &folder) {
  setenv("QUILMET_REGISTRY", (folder / "components").c_str(), 1);
  platform::RegisterProgId(engine::ProgId,
                           std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE);
  keys::InitSharedState();
  keys::Shared().ProgramFolder = folder.string();
  keys::Shared().EngineObject = platform::ComponentObject::Create(engine::HostProgId);
  keys::Shared().EngineObject->CallVoid("DllLoad");
  std::filesystem::create_directories(folder / "KEY");
}

// Runs the benchmarks inside a Qt application (offscreen unless a platform is named), then
// atEnd, which ends the windows before the application.
inline int RunInApplication(int argc, char **argv, const std::function<void()> &atEnd) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  atEnd();
  return 0;
}

} // namespace quil::bench
