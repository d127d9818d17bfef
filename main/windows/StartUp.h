// The main program's start-up: single copy, engine binding, self-test, the KEY folder, the system
// public table and the pool timer, with the install repair for an engine that cannot start.
// Plain C++: the window is reached through StartUpWindow, boxes through the Dialogs facade.
#pragma once

#include "SingleCopy.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace quil::platform {
class Dialogs;
}

namespace quil::windows {

// What the start-up asks of the main window, in the order it asks.
class StartUpWindow {
public:
  virtual void DisableCommands() = 0;
  // Window height 3,500 and width 7,900 twips; the report box below the visible part.
  virtual void SetStartSize() = 0;
  // The small icon from programFolder/sys/qtk.ico when that file is there and not empty.
  virtual void SetIconFromProgramFolder(const std::string &programFolder) = 0;
  virtual void CentreAndShow() = 0;
  virtual void ShowBanner() = 0;
  virtual void LayOutButtonRow() = 0;
  virtual void SetCaption(const std::string &caption) = 0;
  virtual void EnableCommands() = 0;
  virtual void SetPoolTimerInterval(int milliseconds) = 0;
  // Closes the window; the program ends with it.
  virtual void EndProgram() = 0;

protected:
  ~StartUpWindow() = default;
};

struct StartUpEnvironment {
  // Empty: the folder of the running program.
  std::string ProgramFolder;
  // The previous-instance flag, taken from the single-copy lock.
  std::function<SingleCopyCheck()> SingleCopy;
  // Starts a script with /bin/sh, hidden, without waiting for it.
  std::function<void(const std::string &scriptPath)> StartHidden;
};

enum class StartUpOutcome {
  Ready,               // every check passed, the pool timer runs
  SelfTestFailed,      // the window stays open with its buttons disabled
  SecondCopy,          // ended: another copy runs
  InstallRepaired,     // ended: the engine could not start, the repair script was run
  SystemTableRejected, // ended: sys/sysk empty or not the genuine one
  NoSingleCopyLock,    // ended: no lock could be taken, so a second copy could not be told
  FolderRefused,       // ended: the program folder's path cannot be registered
};

// True for the outcomes after which the program keeps running until its window is closed.
bool KeepsRunning(StartUpOutcome outcome);

// The main window's start-up; its message boxes go to dialogs.
StartUpOutcome RunStartUp(StartUpWindow &window, platform::Dialogs &dialogs,
                          const StartUpEnvironment &environment);

inline constexpr const char *StartingCaption = "启动中……";
inline constexpr const char *ReadyCaption = "Quilmet       1.0.1";
inline constexpr const char *SecondCopyText = "只能运行一个副本，程序正在运行！";
inline constexpr const char *SecondCopyTitle = "windows";
inline constexpr const char *ApplicationTitle = "Quilmet";
inline constexpr const char *NoSingleCopyLockText =
    "无法建立单副本运行锁，不能确认是否已有副本在运行，程序无法启动！请检查文件夹 "
    "$XDG_RUNTIME_DIR/quilmet、/tmp/quilmet-<用户号> 和 ~/.cache/quilmet 是否可用。";
inline constexpr const char *FolderRefusedText = "程序所在文件夹的路径中含有换行符或制表符，无法登"
                                                 "记Quilmet的引擎组件，程序无法启动！请把程序文件夹"
                                                 "移到名称中不含这些字符的位置后再启动。";
inline constexpr const char *SystemKeyMissingText =
    "警告！程序未能正常装载内置的系统密钥，请重新从Quilmet官网下载正版程序（免费）！";
inline constexpr const char *SystemKeyReplacedText =
    "警告！该程序被人非法修改，程序当中的内置系统密钥被人替换，请重新从Quilmet官网下载正版程序（"
    "免费）！";
inline constexpr const char *RepairText =
    "程序正在设置运行所需的参数…………\r\n"
    "请重新再启动一次程序，如果还出现本提示，则请先运行sys目录下的“绿色安装.Bat”再运行本程序！\r\n"
    "谢谢使用！";
inline constexpr const char *RepairScriptName = "绿色安装.bat";
inline constexpr int PoolTimerInterval = 1000;

// Reads programFolder/sys/sysk into the shared SystemPublicTable: up to 39,216 bytes from offset
// 0, the rest zero. A missing file is created empty when sys exists; a file that cannot be opened
// and anything that is not a regular file leave the table zero.
void ReadSystemTable(const std::string &programFolder);

enum class SystemTableCheck { Genuine, Missing, Replaced };

// The two checks of the loaded table: its first 16 bytes all zero, then its MD5 against expected.
SystemTableCheck CheckSystemTable(const std::array<std::uint8_t, 16> &expected);

// A text in single quotes for /bin/sh: every "'" becomes '\'' so that nothing in it is expanded.
std::string ShellQuoted(const std::string &text);

// The repair script for programFolder: one line, without a line break, that registers the engine
// library with the registration tool of the program folder.
std::string RepairScript(const std::string &programFolder);

// Writes the repair script into programFolder, starts it hidden, shows the repair message and
// deletes the script once the message is closed. A script that cannot be written is not started;
// the message, which points to the copy in sys, is shown in any case.
void RunInstallRepair(const std::string &programFolder, platform::Dialogs &dialogs,
                      const std::function<void(const std::string &)> &startHidden);

// The pool timer's tick: StirEntropyPool with its errors ignored, so that a failing engine call
// cannot end the program from inside a timer.
void PoolTimerTick();

} // namespace quil::windows
