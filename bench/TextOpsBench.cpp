// The text window's armours end to end, through its buttons with scripted dialogs and the event
// pump installed as in the program, the window shown and its boxes drawn: text encrypt of a
// 1 MB text into its cipher armour, text decrypt of that armour back into the output box, and
// the paste of an armour into the input box (of 1 MB, 10 MB and 50 MB). Beside them the armour
// reader alone on 1 MB and on 32 MB of text, which shows that reading grows with the length of the
// text only, and the memory each operation and the paste add at their peak, per megabyte of the
// text they take in.
//
//   QT_QPA_PLATFORM=offscreen build/bench/textops_bench
#include "AnsiCodePage.h"
#include "BenchSupport.h"
#include "LongTextBox.h"
#include "SampleKey.h"
#include "ScriptedDialogs.h"
#include "SharedState.h"
#include "TextArmour.h"
#include "TextWindow.h"
#include "WindowBench.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using quil::keys::Bytes;
using quil::keys::Shared;

constexpr std::size_t TextBytes = 1u << 20; // of the text's code-page form
const std::string Password = "bench-password";

// A letter of Chinese and Latin lines whose code-page form has at least bytes bytes.
std::string Letter(std::size_t bytes) {
  const std::string line =
      "第三季度的合同修改稿已经审阅完毕，请于周五前回复。Draft v3, page 12.\r\n";
  const std::size_t lineBytes = quil::platform::ToAnsiBytes(line).size();
  std::string text;
  text.reserve((bytes / lineBytes + 1) * line.size());
  for (std::size_t done = 0; done < bytes; done += lineBytes)
    text += line;
  return text;
}

// The program with its engine, a key and the text window, shown, made once.
struct Program {
  Program() {
    quil::bench::LoadEngine(folder);
    key = quil::tools::WriteSampleKey(folder, "测试.KEY", "测试", Password);
    window = std::make_unique<quil::windows::TextWindow>(
        dialogs,
        quil::windows::TextWindowLinks{[](QWidget &) { Shared().EnteredPassword = Password; }, {}});
    window->Open();
    QApplication::processEvents();
  }
  ~Program() {
    window.reset();
    fs::remove_all(folder);
  }

  QPlainTextEdit *Box(const char *name) {
    return window->findChild<QPlainTextEdit *>(QString::fromLatin1(name));
  }

  // Presses a button of the text window, the key dialog answered with the key, and lets the
  // window draw what it shows; false when anything but "OK" was said.
  bool Press(int button) {
    dialogs = quil::test::ScriptedDialogs();
    dialogs.Answer(key);
    window
        ->findChild<QPushButton *>(
            QString::fromLatin1(quil::windows::TextWindowButtonNames[button - 1]))
        ->click();
    QApplication::processEvents();
    return dialogs.MessageTexts() == std::vector<std::string>{"OK"};
  }

  const fs::path folder = quil::bench::TempFolder();
  std::string key;
  quil::test::ScriptedDialogs dialogs;
  quil::platform::WindowHooks hooks{dialogs};
  std::unique_ptr<quil::windows::TextWindow> window;
};

std::unique_ptr<Program> program;

Program &TheProgram() {
  if (!program)
    program = std::make_unique<Program>();
  return *program;
}

const std::string &LetterText() {
  static const std::string text = Letter(TextBytes);
  return text;
}

// The cipher armour of the letter, as the output box holds it.
const std::string &Armour() {
  static const std::string armour = [] {
    Program &app = TheProgram();
    app.window->findChild<quil::platform::LongTextBox *>(QStringLiteral("input"))
        ->SetText(LetterText());
    if (!app.Press(1))
      std::abort();
    return app.window->findChild<quil::platform::LongTextBox *>(QStringLiteral("output"))->Text();
  }();
  return armour;
}

void SetBox(const char *name, const std::string &text) {
  TheProgram()
      .window->findChild<quil::platform::LongTextBox *>(QString::fromLatin1(name))
      ->SetText(text);
  QApplication::processEvents();
}

// Text encrypt: the letter from the input box to its armour drawn in the output box.
void BM_TextEncrypt1MB(benchmark::State &state) {
  Program &app = TheProgram();
  SetBox("input", LetterText());
  for (auto _ : state) {
    state.PauseTiming();
    SetBox("output", "");
    state.ResumeTiming();
    if (!app.Press(1)) {
      state.SkipWithError("text encrypt did not complete");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TextBytes));
}

// Text decrypt: the armour from the input box to the letter drawn in the output box.
void BM_TextDecrypt1MB(benchmark::State &state) {
  Program &app = TheProgram();
  SetBox("input", Armour());
  const std::string expected = "以下部分为上方数据的原文：\r\n\r\n\r\n" + LetterText();
  for (auto _ : state) {
    state.PauseTiming();
    SetBox("output", "");
    state.ResumeTiming();
    if (!app.Press(2)) {
      state.SkipWithError("text decrypt did not complete");
      return;
    }
  }
  if (app.window->findChild<quil::platform::LongTextBox *>(QStringLiteral("output"))->Text() !=
      expected)
    state.SkipWithError("text decrypt gave another text");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TextBytes));
}

// A cipher armour of about megabytes MB, of an enciphered text (not a real one: the paste and
// the reader do not look into it).
std::string ArmourOf(std::size_t megabytes) {
  Bytes body((megabytes << 20) / 2);
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  return quil::windows::WriteCipherArmour(Bytes(288, 1), body);
}

// Paste: the armour of the letter (1 MB), or an armour of range(0) MB, from the clipboard into
// the input box, drawn.
void BM_PasteArmour(benchmark::State &state) {
  Program &app = TheProgram();
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  const std::string armour = megabytes == 1 ? Armour() : ArmourOf(megabytes);
  QApplication::clipboard()->setText(QString::fromStdString(armour));
  for (auto _ : state) {
    state.PauseTiming();
    SetBox("input", "");
    state.ResumeTiming();
    app.window->Paste();
    QApplication::processEvents();
  }
  if (app.window->findChild<quil::platform::LongTextBox *>(QStringLiteral("input"))->Text() !=
      armour)
    state.SkipWithError("the input box holds another text");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * armour.size()));
}

// The cipher armour reader alone (normalise, find the markers, read the hex) over the armour of
// a text of range(0) MB.
void BM_ReadCipherArmour(benchmark::State &state) {
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  const Bytes body(megabytes << 20, 0x5A);
  const std::string armour = quil::windows::WriteCipherArmour(Bytes(288, 1), body);
  for (auto _ : state) {
    const auto read = quil::windows::ReadCipherArmour(armour);
    if (!read || read->Body.size() != body.size()) {
      state.SkipWithError("the armour did not read");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * armour.size()));
}

// The peak resident memory that each operation (from its click to its output drawn) and the paste
// add, over a letter of range(0) MB in the code page and its armours; each also per MB of the
// text it takes in (the letter for encrypt and sign, the armour for decrypt, verify and paste).
void BM_MemoryAdded(benchmark::State &state) {
  Program &app = TheProgram();
  const std::string letter = Letter(static_cast<std::size_t>(state.range(0)) << 20);
  bool done = true;
  auto measure = [&](const char *name, const std::string &input, int button) {
    SetBox("input", input);
    SetBox("output", "");
    const double added = quil::bench::AddedMegabytes([&] { done &= app.Press(button); });
    state.counters[std::string(name) + "_MB"] = added;
    state.counters[std::string(name) + "_per_MB"] =
        added / (static_cast<double>(input.size()) / (1 << 20));
    return app.window->findChild<quil::platform::LongTextBox *>(QStringLiteral("output"))->Text();
  };
  for (auto _ : state) {
    const std::string cipher = measure("encrypt", letter, 1);
    measure("decrypt", cipher, 2);
    const std::string signature = measure("sign", letter, 3);
    measure("verify", signature, 4);

    SetBox("input", "");
    QApplication::clipboard()->setText(QString::fromStdString(cipher));
    const double added = quil::bench::AddedMegabytes([&] {
      app.window->Paste();
      QApplication::processEvents();
    });
    QApplication::clipboard()->clear();
    state.counters["paste_MB"] = added;
    state.counters["paste_per_MB"] = added / (static_cast<double>(cipher.size()) / (1 << 20));
  }
  if (!done)
    state.SkipWithError("an operation did not complete");
}

} // namespace

BENCHMARK(BM_TextEncrypt1MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextDecrypt1MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteArmour)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteArmour)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PasteArmour)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadCipherArmour)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryAdded)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) {
  return quil::bench::RunInApplication(argc, argv, [] { program.reset(); });
}
