// The main window: the row of eight command buttons, the banner, the progress bar that takes the
// banner's place while a file is enciphered or deciphered, the report box and the two timers.
#pragma once

#include "FileOperations.h"
#include "StartUp.h"
#include "qt/Dialogs.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace quil::platform {
class IntervalTimer;
class MultiLineTextBox;
} // namespace quil::platform

namespace quil::windows {

// The object names of the eight command buttons, left to right.
inline constexpr const char *MainWindowButtonNames[8] = {
    "fileEncrypt",    "fileDecrypt",      "fileSign",   "fileVerify",
    "encryptAndSign", "decryptAndVerify", "keyManager", "textWindow"};

struct BlockProgress {
  std::int32_t BlocksDone = 0;
  std::int32_t BlocksTotal = 0;
};

// What the window reads from and calls in the shared module.
struct MainWindowLinks {
  std::function<BlockProgress()> ReadBlockProgress = {};       // the progress bar tick
  std::function<void()> StirEntropyPool = {};                  // the pool timer tick
  std::function<void(QWidget &owner)> ShowPasswordPrompt = {}; // writes EnteredPassword on OK
  std::function<void()> ShowKeyChooser = {};                   // writes ChosenKeyPath on OK
  std::function<void()> ShowKeyManager = {};                   // the key manager, modeless
};

class MainWindow : public QWidget, public StartUpWindow, public FileOperationWindow {
  Q_OBJECT
  // First, so that the members below hold the facade as this window's.
  platform::WindowDialogs dialogs_;
  platform::FileOpenDialog fileDialog_;

public:
  MainWindow(platform::WindowOwnedDialogs &dialogs, MainWindowLinks links,
             QWidget *parent = nullptr);
  ~MainWindow() override;

  // The program's start-up.
  StartUpOutcome StartUp(const StartUpEnvironment &environment);

  // Disable, enable the eight command buttons.
  void DisableCommands() override;
  void EnableCommands() override;

  // NormalHeight puts the report box out of sight; ReportHeight shows it.
  void SetWindowHeight(int twips) override;

  // Hides the progress bar's frame and shows the banner box with the two banner lines.
  void ShowBanner() override;

  // The steps of the start-up that lay the window out.
  void SetStartSize() override;
  void SetIconFromProgramFolder(const std::string &programFolder) override;
  void CentreAndShow() override;
  void LayOutButtonRow() override;
  void SetCaption(const std::string &caption) override;
  void SetPoolTimerInterval(int milliseconds) override;
  void EndProgram() override;

  // The progress bar in the banner's place, and back.
  void ShowProgressFrame() override;
  void HideProgressFrame() override;
  void SetProgressWidth(int twips) override;
  void SetProgressTimerInterval(int milliseconds) override;
  void ShowReport(const std::string &text) override;
  void ShowPasswordPrompt() override;
  void ShowKeyChooser() override;
  platform::FileOpenDialog &FileDialog() override { return fileDialog_; }
  int ProgressWidth() const { return progressWidth_; }

  platform::IntervalTimer &ProgressTimer() { return *progressTimer_; }
  platform::IntervalTimer &PoolTimer() { return *poolTimer_; }

  void ProgressTimerTick();
  void PoolTimerTick();
  // Hides this window and opens the key manager.
  void OpenKeyManager();

  // Hides this window and opens the text window, which shows it again when it closes.
  void OpenTextWindow();

  // The six file operations behind the first six buttons.
  FileOperations Operations;

private:
  void HideForOtherWindow();
  void LayOutButtons();
  void LayOutBoxes();
  // Makes the report box as tall as the report and the window tall enough to hold it.
  void FitReport();

  MainWindowLinks links_;
  QPushButton *buttons_[8]; // left to right
  platform::MultiLineTextBox *banner_;
  QFrame *progressFrame_;
  QLabel *progressBar_;
  QLabel *picture_;
  platform::MultiLineTextBox *report_;
  platform::IntervalTimer *progressTimer_;
  platform::IntervalTimer *poolTimer_;
  int progressWidth_ = 0;
  bool busy_ = false;            // the busy cursor is set
  QPointer<QWidget> textWindow_; // while it is open
};

} // namespace quil::windows
