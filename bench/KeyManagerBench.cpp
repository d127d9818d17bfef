// The key manager's GenerateButton through the window, with scripted dialogs and the event pump
// installed as in the program: key generation from the click to the key file written (and its
// two parts: the record, all engine work; the atomic write of 65,536 bytes with its flush), and
// the speed test ("跑分") with the two timings it shows, measured to the nanosecond.
//
//   build/bench/key_manager_bench
#include "BenchSupport.h"
#include "Files.h"
#include "KeyFile.h"
#include "KeyManager.h"
#include "ScriptedDialogs.h"
#include "SharedState.h"
#include "SpeedTest.h"
#include "WindowBench.h"

#include <QApplication>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace quil;
using keys::manager::PasswordOrRemarksBox;
using keys::manager::PhotoDigestBox;
using keys::manager::UserNameBox;
using Clock = std::chrono::steady_clock;

// The program folder with its engine and an open key manager, made once.
struct Program {
  Program() {
    bench::LoadEngine(folder);
    window =
        std::make_unique<keys::KeyManagerForm>(dialogs, folder.string(), std::function<void()>{});
    window->Open();
  }
  ~Program() {
    window.reset();
    fs::remove_all(folder);
  }
  // Clicks GenerateButton; true when the one message it showed is expected.
  bool Click(const char *expected) {
    dialogs = test::ScriptedDialogs();
    window->findChild<QPushButton *>(QStringLiteral("generate"))->click();
    const auto messages = dialogs.MessageTexts();
    return expected == nullptr ? messages.empty() : messages == std::vector<std::string>{expected};
  }

  const fs::path folder = bench::TempFolder();
  test::ScriptedDialogs dialogs;
  platform::WindowHooks hooks{dialogs};
  std::unique_ptr<keys::KeyManagerForm> window;
};

std::unique_ptr<Program> program;

Program &TheProgram() {
  if (!program)
    program = std::make_unique<Program>();
  return *program;
}

void BM_KeyGenerationClickToFile(benchmark::State &state) {
  Program &app = TheProgram();
  app.window->SetText(UserNameBox, "测试");
  app.window->SetText(PasswordOrRemarksBox, "bench-password");
  app.window->SetText(PhotoDigestBox, "");
  const fs::path key = app.folder / "KEY" / "测试.KEY";
  for (auto _ : state) {
    if (!app.Click("密钥制作完成") || fs::file_size(key) != keys::KeyFileLayout::FileSize) {
      state.SkipWithError("no key was written");
      return;
    }
    state.PauseTiming();
    fs::remove(key); // the next key goes to the default name again
    state.ResumeTiming();
  }
}

// The engine's share: the record with its password stream, public table and self-signature.
void BM_KeyRecordOnly(benchmark::State &state) {
  TheProgram();
  keys::HolderFields holder;
  holder.ValidUntil = {2099, 12, 31};
  holder.BirthDate = {1949, 10, 1};
  holder.UserName = "测试";
  holder.OtherInfo = {" ", " ", " ", " ", " "};
  const keys::Bytes privateKey(keys::Shared().EntropyPool);
  for (auto _ : state)
    benchmark::DoNotOptimize(keys::BuildKeyRecord(holder, privateKey, "bench-password"));
}

// The rest: 65,536 bytes through the atomic writer (an unnamed file, flushed, then linked at its
// name) into KEY.
void BM_AtomicKeyWrite(benchmark::State &state) {
  Program &app = TheProgram();
  const keys::Bytes record(keys::KeyFileLayout::FileSize, 0x5A);
  const std::string path = (app.folder / "KEY" / "write.KEY").string();
  for (auto _ : state) {
    platform::WriteFileAtomic(path, record);
    state.PauseTiming();
    fs::remove(path);
    state.ResumeTiming();
  }
}

// The speed test through its click, and the two timings of its runs of 1,000 transforms.
void BM_SpeedTest(benchmark::State &state) {
  Program &app = TheProgram();
  app.window->SetText(PhotoDigestBox, "跑分");
  Clock::duration sign{}, verify{};
  for (auto _ : state) {
    state.PauseTiming();
    const keys::SpeedTestTimes times = keys::RunSpeedTest(*app.window);
    if (!times.completed) {
      state.SkipWithError("the speed test did not complete");
      return;
    }
    sign += times.sign;
    verify += times.verify;
    state.ResumeTiming();
    if (!app.Click(nullptr)) {
      state.SkipWithError("the speed test showed a box");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sign_1000_ms"] = std::chrono::duration<double, std::milli>(sign).count() / n;
  state.counters["verify_1000_ms"] = std::chrono::duration<double, std::milli>(verify).count() / n;
}

BENCHMARK(BM_KeyGenerationClickToFile)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_KeyRecordOnly)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_AtomicKeyWrite)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_SpeedTest)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
  return quil::bench::RunInApplication(argc, argv, [] { program.reset(); });
}
