// The time tool's start-up, from the window's creation to both dates, their weekdays and the day
// count shown and drawn (the day table and the 2 x 10,000 items of the year lists included), on
// Qt's offscreen platform with the engine registered: the process's first start-up and the ones
// after it; and the day table's build alone.
//
//   build/bench/timecal_bench
#include "Calendar.h"
#include "CalendarForm.h"
#include "QuilcryptProgId.h"
#include "Registry.h"
#include "ScriptedDialogs.h"
#include "WindowBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

using namespace quil;

void StartUpToBothDatesShown(benchmark::State &state) {
  const QTemporaryDir folder;
  setenv("QUILMET_REGISTRY", (folder.path() + QStringLiteral("/components")).toLocal8Bit(), 1);
  platform::RegisterProgId(engine::ProgId,
                           std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE);
  // No request is sent: the fetch button is never pressed.
  const timecal::TimeServerList servers({"127.0.0.1"}, 37);
  for (auto _ : state) {
    quil::test::ScriptedDialogs dialogs;
    timecal::CalendarForm window(dialogs, folder.path().toStdString(), platform::MachineClock(),
                                 servers);
    window.Open();
    QApplication::processEvents(); // the first drawing of the window
    state.PauseTiming();
    const auto text = [&](const char *name) {
      return window.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    };
    if (!dialogs.Shown().empty() || text("weekday1") != "6" || text("weekday2").isEmpty() ||
        text("dayCount").isEmpty())
      state.SkipWithError("the start-up did not show both dates");
    window.close();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
// The first start-up of the process, with fonts, styles and the engine library loaded for the
// first time, then the start-ups after it.
BENCHMARK(StartUpToBothDatesShown)
    ->Name("StartUpToBothDatesShown/first")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StartUpToBothDatesShown)->Unit(benchmark::kMillisecond);

void BuildDayTable(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(timecal::BuildDayTable());
}
BENCHMARK(BuildDayTable)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return quil::bench::RunInApplication(argc, argv, [] {});
}
