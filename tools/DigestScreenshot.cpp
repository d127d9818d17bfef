// Developer helper: the digest tool's window from the built program folder after a compare: the
// file sys/qtk.ico digested, its digest typed in lower case into the expected-digest box and the
// compare button pressed. Saves a picture of the screen around it, window frame included. The
// engine is registered for this run only (a registry in a temporary folder), so the start-up
// shows no message. Run it on an X display with a window manager, for example under Xvfb with
// openbox.
//
//   digest_screenshot <picture.png>
#include "DigestForm.h"
#include "DigestTool.h"
#include "Screenshot.h"
#include "Translation.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <string>

namespace {

using namespace quil;

const std::string Sample = std::string(QUILMET_PROGRAM_DIR) + "/sys/qtk.ico";

// Qt's boxes, with the file dialog answered by the sample file.
class SampleDialogs : public platform::QtDialogs {
public:
  std::string ChooseFileToOpen(const platform::FileOpenRequest &) override { return Sample; }
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: digest_screenshot <picture.png>\n");
    return 2;
  }
  QApplication application(argc, argv);
  platform::LoadQtChineseTranslation();
  const tools::EngineRegisteredForThisRun engine(std::string(QUILMET_PROGRAM_DIR) + "/sys/" +
                                                 QUILMET_ENGINE_FILE);

  SampleDialogs dialogs;
  digest::DigestForm window(dialogs, QUILMET_PROGRAM_DIR);
  window.Open("");
  window.show();
  tools::Settle();

  window.findChild<QPushButton *>(QStringLiteral("fileDigestButton"))->click();
  const QString digest = window.findChild<QLineEdit *>(QStringLiteral("digest"))->text();
  window.findChild<QLineEdit *>(QStringLiteral("expectedDigest"))->setText(digest.toLower());
  auto *compare = window.findChild<QPushButton *>(QStringLiteral("compareButton"));
  compare->setFocus();
  compare->click();
  tools::Settle();
  return tools::SaveScreen(argv[1]) ? 0 : 1;
}
