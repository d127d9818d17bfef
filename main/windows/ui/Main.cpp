// The main program Quilmet: the main window, whose load is the program's start-up.
#include "Display.h"
#include "KeyChooser.h"
#include "KeyManager.h"
#include "LocaleText.h"
#include "MainWindow.h"
#include "PasswordPrompt.h"
#include "Program.h"
#include "SharedState.h"
#include "SingleCopy.h"
#include "StartUp.h"
#include "Translation.h"
#include "qt/Dialogs.h"

#include <QApplication>

int main(int argc, char **argv) {
  using namespace quil;
  // Before anything is typed or unlocked.
  windows::DisableCoreDumps();
  platform::RequireDisplay("Quilmet", argc, argv);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(windows::ApplicationTitle));
  platform::LoadQtChineseTranslation();

  platform::QtDialogs dialogs;
  platform::WindowHooks hooks(dialogs);
  windows::ScreenCursor cursor;
  platform::SetCursorSource(&cursor);

  platform::SetDateTimeTextFormatter(&platform::LocaleDateTimeText);

  QWidget *owner = nullptr; // the main window, once it exists
  windows::MainWindow window(
      dialogs, {[] {
                  const keys::SharedState &state = keys::Shared();
                  // Read afresh from the shared state on each call, so each progress timer tick
                  // sees the current block counts.
                  return windows::BlockProgress{state.BlocksDone, state.BlocksTotal};
                },
                &windows::PoolTimerTick,
                [](QWidget &asking) {
                  keys::SharedState &state = keys::Shared();
                  // The prompt is parented to whichever window asks, and writes its password into
                  // the shared state.
                  keys::ShowPasswordPrompt(state.EnteredPassword, state.ProgramFolder, &asking);
                },
                [&owner, &dialogs] {
                  keys::SharedState &state = keys::Shared();
                  keys::ShowKeyChooser(state.ChosenKeyPath, state.ProgramFolder, dialogs, owner);
                },
                [&owner, &dialogs] { keys::OpenKeyManager(*owner, dialogs); }});
  owner = &window;

  windows::SingleCopyLock lock;
  const windows::StartUpOutcome outcome =
      window.StartUp({{}, [&lock] { return lock.Check(); }, &windows::StartHidden});
  // The event loop runs only for an outcome that keeps the program running; any other ends with
  // status 1.
  const int status = windows::KeepsRunning(outcome) ? QApplication::exec() : 1;
  // Cleared before the local cursor object is destroyed, so the source never points at it
  // afterwards.
  platform::SetCursorSource(nullptr);
  return status;
}
