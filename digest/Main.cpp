// The digest tool MD5: one window, whose load is the program's start-up.
#include "DigestTool.h"
#include "Form1.h"
#include "Translation.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

namespace {

// The folder of the running program; "." when it cannot be told.
std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : exe.parent_path().string();
}

} // namespace

int main(int argc, char **argv) {
  using namespace quil;
  // Before QApplication, which takes its own options out of argv.
  const std::string commandLine = digest::CommandLineOf({argv, static_cast<std::size_t>(argc)});
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();

  platform::QtDialogs dialogs;
  digest::Form1 window(dialogs, ProgramFolder());
  window.Form_Load(commandLine);
  window.show();
  return QApplication::exec();
}
