// Developer helper: the time tool's window from the built program folder with both halves at
// work: the calendar as the start-up leaves it, and the network time fetched from a Time
// Protocol server that this helper runs on 127.0.0.1 (no request leaves the machine), shown after
// the next tick beside the local clock. The clock is only read. The engine is registered for this
// run only (a registry in a temporary folder), so the start-up shows no message. Run it on an X
// display with a window manager, for example under Xvfb with openbox.
//
//   timecal_screenshot <picture.png>
#include "CalendarForm.h"
#include "Screenshot.h"
#include "TimeTestSupport.h"
#include "Translation.h"

#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  using namespace quil;
  if (argc != 2) {
    std::fprintf(stderr, "usage: timecal_screenshot <picture.png>\n");
    return 2;
  }
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();
  const tools::EngineRegisteredForThisRun engine(std::string(QUILMET_PROGRAM_DIR) + "/sys/" +
                                                 QUILMET_ENGINE_FILE);

  timecal::test::LoopbackTimeServer server(QStringLiteral("127.0.0.1"));
  if (!server.IsBound()) {
    std::fprintf(stderr, "timecal_screenshot: no port on 127.0.0.1 for the time server\n");
    return 1;
  }
  server.SetReplies({timecal::test::TimeReply(timecal::test::SecondsSince1900Now())});

  platform::QtDialogs dialogs;
  timecal::CalendarForm window(dialogs, QUILMET_PROGRAM_DIR, platform::MachineClock(),
                               timecal::TimeServerList({"127.0.0.1"}, server.Port()));
  window.Open();
  tools::Settle();
  window.findChild<QPushButton *>(QStringLiteral("fetchButton"))->click();
  // The reply comes at once; the next ticks show it.
  tools::Settle();
  tools::Settle();
  return tools::SaveScreen(argv[1]) ? 0 : 1;
}
