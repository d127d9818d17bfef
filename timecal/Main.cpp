// The time and calendar tool 万年历: one window, whose load is the program's start-up.
#include "Display.h"
#include "Form1.h"
#include "ProgramFolder.h"
#include "Translation.h"

#include <QApplication>

int main(int argc, char **argv) {
  using namespace quil;
  platform::RequireDisplay("万年历", argc, argv);
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();

  platform::QtDialogs dialogs;
  timecal::Form1 window(dialogs, tools::ProgramFolder(), platform::MachineClock(),
                        timecal::TimeServerList::FromSettings());
  window.Form_Load();
  return QApplication::exec();
}
