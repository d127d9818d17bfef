#include "Program.h"

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCursor>

#include <cerrno>
#include <stdexcept>

extern char **environ;

namespace quil::windows {

void StartHidden(const std::string &scriptPath) {
  // The path goes to the shell as its raw bytes ($0), whatever text they make. The outer shell
  // puts the script in the background and ends at once: nothing waits for the script, and no
  // child of ours is left behind.
  const char *const argv[] = {"/bin/sh", "-c", "/bin/sh \"$0\" </dev/null >/dev/null 2>&1 &",
                              scriptPath.c_str(), nullptr};
  pid_t shell = 0;
  if (posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char *const *>(argv), environ) !=
      0)
    throw std::runtime_error("cannot start " + scriptPath);
  int status = 0;
  while (waitpid(shell, &status, 0) < 0)
    if (errno != EINTR)
      throw std::runtime_error("cannot start " + scriptPath);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("cannot start " + scriptPath);
}

void DisableCoreDumps() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

platform::CursorPosition ScreenCursor::Position() const {
  const QPoint position = QCursor::pos();
  return {position.x(), position.y()};
}

} // namespace quil::windows
