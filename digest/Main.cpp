// The digest tool MD5: one window, whose load is the program's start-up.
#include "DigestForm.h"
#include "DigestTool.h"
#include "Display.h"
#include "RunningProgram.h"
#include "Translation.h"

#include <QApplication>

int main(int argc, char **argv) {
  using namespace quil;
  platform::RequireDisplay("MD5", argc, argv);
  // Before QApplication, which takes its own options out of argv.
  const std::string commandLine = digest::CommandLineOf({argv, static_cast<std::size_t>(argc)});
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();

  platform::QtDialogs dialogs;
  digest::DigestForm window(dialogs, platform::ProgramFolder());
  window.Open(commandLine);
  window.show();
  return QApplication::exec();
}
