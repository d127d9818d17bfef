// The main window's file operations end to end, through the buttons with scripted dialogs and the
// event pump installed as in the program: file encrypt and decrypt of 256 MB against the bare
// QTK3 chain over as many blocks (timed in the same iterations), file decrypt with its output on
// the disk against the same with its output on tmpfs, the decryption's stages one by one, file
// sign and verify against OpenSSL's MD5 of the same bytes in memory, encrypt and sign against
// file encrypt followed by file sign, decrypt and verify against file decrypt followed by file
// verify, and the memory each operation adds on a 1 GB file. The files are made in the temporary
// folder (TMPDIR, else /tmp), which should be on a real disk; the tmpfs folder is /dev/shm.
//
//   QT_QPA_PLATFORM=offscreen build-release/bench/fileops_bench
#include "BareChain.h"
#include "BenchSupport.h"
#include "FileReaders.h"
#include "FileStream.h"
#include "Files.h"
#include "KeySearch.h"
#include "MainWindow.h"
#include "Md5.h"
#include "PatternFile.h"
#include "SampleKey.h"
#include "ScriptedDialogs.h"
#include "SharedState.h"
#include "WindowBench.h"
#include "qt/Dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <sys/vfs.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using quil::bench::AddedMegabytes;
using quil::bench::FileSystemOf;
using quil::bench::SideBySide;
using quil::bench::TempFolder;
using quil::keys::Bytes;
using quil::keys::Shared;
using quil::tools::WritePattern;

constexpr std::uint64_t FileSize = 256u << 20;
constexpr std::uint64_t LargeFileSize = 1u << 30;
const std::string Password = "bench-password";
constexpr long TmpfsMagic = 0x01021994;

// The program with its window, engine, key and the files of the benchmarks, made once.
struct Program {
  Program() {
    quil::bench::LoadEngine(folder);
    key = quil::tools::WriteSampleKey(folder, "测试.key", "测试", Password);
    window = std::make_unique<quil::windows::MainWindow>(
        dialogs,
        quil::windows::MainWindowLinks{
            [] {
              return quil::windows::BlockProgress{Shared().BlocksDone, Shared().BlocksTotal};
            },
            {},
            [](QWidget &) { Shared().EnteredPassword = Password; },
            [this] { Shared().ChosenKeyPath = key; }});
  }
  ~Program() {
    fs::remove_all(folder);
    fs::remove_all(memoryFolder);
  }

  // Presses a button of the main window with the given file dialog answers; false when the
  // operation showed anything but its completion message (or nothing, for verify).
  bool Press(int button, std::initializer_list<std::string> answers, const char *done) {
    dialogs = quil::test::ScriptedDialogs();
    for (const std::string &answer : answers)
      dialogs.Answer(answer);
    window
        ->findChild<QPushButton *>(
            QString::fromLatin1(quil::windows::MainWindowButtonNames[button - 1]))
        ->click();
    const auto messages = dialogs.MessageTexts();
    return done == nullptr ? messages.empty() : messages == std::vector<std::string>{done};
  }

  const fs::path folder = TempFolder();
  const fs::path memoryFolder = quil::bench::TempFolderIn("/dev/shm");
  std::string key;
  quil::test::ScriptedDialogs dialogs;
  quil::platform::WindowHooks hooks{dialogs};
  std::unique_ptr<quil::windows::MainWindow> window;
};

// Made on first use, and ended before the application.
std::unique_ptr<Program> program;

Program &TheProgram() {
  if (!program)
    program = std::make_unique<Program>();
  return *program;
}

// An input of size bytes, with its encrypted file and signature, made once per size.
struct Inputs {
  std::string plain, encrypted, signature;
};

const Inputs &InputsOf(std::uint64_t size) {
  static std::map<std::uint64_t, Inputs> made;
  auto [it, fresh] = made.try_emplace(size);
  if (fresh) {
    Program &app = TheProgram();
    const fs::path folder = app.folder / std::to_string(size);
    fs::create_directories(folder);
    it->second.plain = (folder / "input.bin").string();
    // The side-by-side script hands over the file the other tools are timed on.
    const char *given = std::getenv("QUILMET_BENCH_INPUT");
    if (given != nullptr && fs::file_size(given) == size)
      fs::copy_file(given, it->second.plain);
    else
      WritePattern(it->second.plain, size);
    if (!app.Press(1, {it->second.plain}, "文件加密完成") ||
        !app.Press(3, {it->second.plain, app.key}, "文件签名完成"))
      std::abort();
    it->second.encrypted = (folder / "encrypted.qc").string();
    it->second.signature = (folder / "input.bin.qs").string();
    fs::rename(it->second.plain + ".qc", it->second.encrypted);
  }
  return it->second;
}

const Bytes &KeyBytes() {
  static const Bytes key = [] {
    Bytes k(256);
    for (std::size_t i = 0; i < k.size(); ++i)
      k[i] = static_cast<std::uint8_t>(i * 91 + 7);
    return k;
  }();
  return key;
}

// The bare chain over FileSize bytes of one buffer allocated and touched before timing.
std::vector<std::uint8_t> &ChainBuffer() {
  static std::vector<std::uint8_t> buffer(FileSize, 1);
  return buffer;
}

void BM_FileEncrypt256MB(benchmark::State &state) {
  Program &app = TheProgram();
  const Inputs &inputs = InputsOf(FileSize);
  SideBySide(
      state, FileSize, [&] { return app.Press(1, {inputs.plain}, "文件加密完成"); },
      [] { quil::bench::BareChainInPlace(KeyBytes(), ChainBuffer()); }, "times_bare_chain",
      [&] { fs::remove(inputs.plain + ".qc"); });
}

void BM_FileDecrypt256MB(benchmark::State &state) {
  Program &app = TheProgram();
  const Inputs &inputs = InputsOf(FileSize);
  const std::string output = inputs.encrypted.substr(0, inputs.encrypted.size() - 3);
  SideBySide(
      state, FileSize, [&] { return app.Press(2, {inputs.encrypted}, "文件解密完成"); },
      [] { quil::bench::BareChainInPlace(KeyBytes(), ChainBuffer()); }, "times_bare_chain",
      [&] { fs::remove(output); });
}

bool OnTmpfs(const fs::path &folder) {
  struct statfs info {};
  return statfs(folder.c_str(), &info) == 0 && info.f_type == TmpfsMagic;
}

// False, with the benchmark ended, unless the temporary folder is on a disk and the memory folder
// on tmpfs; names both in the label.
bool FoldersOnDiskAndTmpfs(benchmark::State &state) {
  const Program &app = TheProgram();
  if (OnTmpfs(app.folder) || !OnTmpfs(app.memoryFolder)) {
    state.SkipWithError("the temporary folder is on tmpfs: set TMPDIR to a folder on a disk");
    return false;
  }
  state.SetLabel("disk: " + FileSystemOf(app.folder) +
                 ", tmpfs: " + FileSystemOf(app.memoryFolder));
  return true;
}

// The encrypted file of FileSize bytes copied to the tmpfs folder, once.
const std::string &EncryptedOnTmpfs() {
  static const std::string path = [] {
    const std::string copy = (TheProgram().memoryFolder / "encrypted.qc").string();
    fs::copy_file(InputsOf(FileSize).encrypted, copy);
    return copy;
  }();
  return path;
}

// File decrypt with its output (beside its input) on the disk against the same on tmpfs.
void BM_FileDecrypt256MBDiskVsTmpfs(benchmark::State &state) {
  Program &app = TheProgram();
  const Inputs &inputs = InputsOf(FileSize);
  if (!FoldersOnDiskAndTmpfs(state))
    return;
  const auto decrypt = [&](const std::string &input) {
    return app.Press(2, {input}, "文件解密完成");
  };
  const auto outputOf = [](const std::string &input) { return input.substr(0, input.size() - 3); };
  bool onTmpfsDone = true;
  SideBySide(
      state, FileSize, [&] { return decrypt(inputs.encrypted); },
      [&] { onTmpfsDone &= decrypt(EncryptedOnTmpfs()); }, "times_tmpfs",
      [&] {
        fs::remove(outputOf(inputs.encrypted));
        fs::remove(outputOf(EncryptedOnTmpfs()));
      });
  if (!onTmpfsDone)
    state.SkipWithError("the decryption on tmpfs did not complete");
}

// The deciphering of file decrypt without its window (DecipherBody into the atomic writer) with
// the output on the disk (argument 0) or on tmpfs (1): the seconds of each stage at work and
// waiting, and of the flush and naming at the end, per iteration.
void BM_DecryptStages256MB(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  const Inputs &inputs = InputsOf(FileSize);
  if (!FoldersOnDiskAndTmpfs(state))
    return;
  const std::string input = state.range(0) == 0 ? inputs.encrypted : EncryptedOnTmpfs();
  const std::string output = input + ".stages";
  quil::platform::StreamTimes sum;
  double body = 0, commit = 0;
  for (auto _ : state) {
    const quil::platform::FileDescriptor in = quil::platform::OpenRegularFile(input);
    const auto start = Clock::now();
    Clock::time_point deciphered;
    {
      quil::platform::AtomicFileWriter out(output);
      quil::windows::DecipherBody(in.get(), input, fs::file_size(input), KeyBytes(),
                                  [&](std::span<const std::uint8_t> chunk) { out.Append(chunk); });
      deciphered = Clock::now();
      out.Commit();
    }
    body += std::chrono::duration<double>(deciphered - start).count();
    commit += std::chrono::duration<double>(Clock::now() - deciphered).count();
    const quil::platform::StreamTimes times = quil::platform::LastStreamTimes();
    for (auto [total, stage] : {std::pair{&sum.read, times.read},
                                {&sum.transform, times.transform},
                                {&sum.sink, times.sink},
                                {&sum.besideSink, times.besideSink}}) {
      total->busy += stage.busy;
      total->waiting += stage.waiting;
    }
    fs::remove(output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
  const double n = static_cast<double>(state.iterations());
  state.counters["body_s"] = body / n;
  state.counters["commit_s"] = commit / n;
  for (auto [name, stage] : {std::pair{"read", sum.read},
                             {"transform", sum.transform},
                             {"write", sum.sink},
                             {"md5", sum.besideSink}}) {
    state.counters[std::string(name) + "_busy_s"] = stage.busy / n;
    state.counters[std::string(name) + "_wait_s"] = stage.waiting / n;
  }
}

// OpenSSL's MD5 over the same bytes, held in a buffer read before timing.
const std::vector<std::uint8_t> &PlainInMemory() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(InputsOf(FileSize).plain, std::ios::binary);
    std::vector<std::uint8_t> b(FileSize);
    in.read(reinterpret_cast<char *>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
  }();
  return bytes;
}

// File sign of the plain input, with the signature kept for verification moved aside meanwhile so
// that the default name is free.
bool SignPlainInput(Program &app, const Inputs &inputs) {
  const std::string scratch = inputs.plain + ".sign.qs";
  fs::rename(inputs.signature, scratch);
  const bool done = app.Press(3, {inputs.plain, app.key}, "文件签名完成");
  fs::rename(scratch, inputs.signature);
  return done;
}

void BM_FileSign256MB(benchmark::State &state) {
  Program &app = TheProgram();
  const Inputs &inputs = InputsOf(FileSize);
  SideBySide(
      state, FileSize, [&] { return SignPlainInput(app, inputs); },
      [] { benchmark::DoNotOptimize(quil::platform::Md5(PlainInMemory())); }, "times_md5");
}

void BM_FileVerify256MB(benchmark::State &state) {
  Program &app = TheProgram();
  const Inputs &inputs = InputsOf(FileSize);
  SideBySide(
      state, FileSize, [&] { return app.Press(4, {inputs.signature}, nullptr); },
      [] { benchmark::DoNotOptimize(quil::platform::Md5(PlainInMemory())); }, "times_md5");
}

// Encrypt and sign against its two single operations run one after the other on the same input.
void BM_EncryptAndSign256MB(benchmark::State &state) {
  Program &app = TheProgram();
  const Inputs &inputs = InputsOf(FileSize);
  SideBySide(
      state, FileSize,
      [&] {
        return app.Press(5, {inputs.plain, app.key}, "加密并且签名完成");
      },
      [&] {
        const bool done =
            app.Press(1, {inputs.plain}, "文件加密完成") && SignPlainInput(app, inputs);
        if (!done)
          state.SkipWithError("encrypt or sign did not complete");
      },
      "times_encrypt_plus_sign",
      [&] {
        fs::remove(inputs.plain + ".sc");
        fs::remove(inputs.plain + ".qc");
      });
}

// The .sc of FileSize bytes of plaintext, made once beside the encrypted file.
const std::string &SignedEncrypted() {
  static const std::string path = [] {
    Program &app = TheProgram();
    const Inputs &inputs = InputsOf(FileSize);
    const std::string made = inputs.plain + ".sc";
    const std::string kept = fs::path(inputs.encrypted).parent_path() / "joined.sc";
    if (!app.Press(5, {inputs.plain, app.key}, "加密并且签名完成"))
      std::abort();
    fs::rename(made, kept);
    return kept;
  }();
  return path;
}

// Decrypt and verify (the split, the decryption and the verification) against file decrypt
// followed by file verify of the same plaintext.
void BM_DecryptAndVerify256MB(benchmark::State &state) {
  Program &app = TheProgram();
  const Inputs &inputs = InputsOf(FileSize);
  const std::string joined = SignedEncrypted();
  const std::string base = joined.substr(0, joined.size() - 3);
  const std::string output = inputs.encrypted.substr(0, inputs.encrypted.size() - 3);
  SideBySide(
      state, FileSize, [&] { return app.Press(6, {joined}, nullptr); },
      [&] {
        const bool done = app.Press(2, {inputs.encrypted}, "文件解密完成") &&
                          app.Press(4, {inputs.signature}, nullptr);
        if (!done)
          state.SkipWithError("decrypt or verify did not complete");
      },
      "times_decrypt_plus_verify",
      [&] {
        for (const std::string &path : {base, base + ".qs", base + ".qc", output})
          fs::remove(path);
      });
}

void BM_MemoryAdded1GB(benchmark::State &state) {
  Program &app = TheProgram();
  const Inputs &inputs = InputsOf(LargeFileSize);
  const std::string output = inputs.encrypted.substr(0, inputs.encrypted.size() - 3);
  const std::string scratch = inputs.plain + ".sign.qs";
  double encrypt = 0, decrypt = 0, sign = 0, verify = 0;
  bool done = true;
  for (auto _ : state) {
    encrypt = AddedMegabytes([&] { done &= app.Press(1, {inputs.plain}, "文件加密完成"); });
    fs::remove(inputs.plain + ".qc");
    decrypt = AddedMegabytes([&] { done &= app.Press(2, {inputs.encrypted}, "文件解密完成"); });
    fs::remove(output);
    fs::rename(inputs.signature, scratch);
    sign = AddedMegabytes([&] { done &= app.Press(3, {inputs.plain, app.key}, "文件签名完成"); });
    fs::rename(scratch, inputs.signature);
    verify = AddedMegabytes([&] { done &= app.Press(4, {inputs.signature}, nullptr); });
  }
  if (!done)
    state.SkipWithError("an operation did not complete");
  state.counters["encrypt_MB"] = encrypt;
  state.counters["decrypt_MB"] = decrypt;
  state.counters["sign_MB"] = sign;
  state.counters["verify_MB"] = verify;
}

BENCHMARK(BM_FileEncrypt256MB)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_FileDecrypt256MB)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_FileDecrypt256MBDiskVsTmpfs)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_DecryptStages256MB)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Iterations(4);
BENCHMARK(BM_FileSign256MB)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FileVerify256MB)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_EncryptAndSign256MB)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_DecryptAndVerify256MB)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_MemoryAdded1GB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  return quil::bench::RunInApplication(argc, argv, [] { program.reset(); });
}
