// The time and calendar tool 万年历: one window, whose load is the program's start-up.
#include "CalendarForm.h"
#include "Display.h"
#include "RunningProgram.h"
#include "Translation.h"

#include <QApplication>

int main(int argc, char **argv) {
  using namespace quil;
  platform::RequireDisplay("万年历", argc, argv);
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();

  platform::QtDialogs dialogs;
  timecal::CalendarForm window(dialogs, platform::ProgramFolder(), platform::MachineClock(),
                               timecal::TimeServerList::FromSettings());
  window.Open();
  return QApplication::exec();
}
