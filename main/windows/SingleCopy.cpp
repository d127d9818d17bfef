#include "SingleCopy.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::windows {

SingleCopyLock::SingleCopyLock(std::string lockPath)
    : path_(lockPath.empty() ? DefaultLockPath() : std::move(lockPath)) {}

SingleCopyLock::~SingleCopyLock() {
  if (fd_ >= 0)
    close(fd_);
}

bool SingleCopyLock::AnotherCopyRunning() {
  if (fd_ >= 0)
    return false;
  // Close on exec: the repair script and any other child must not carry the lock on.
  const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  // flock belongs to the open file description, so a second open in the same process conflicts
  // too, and the lock goes with the last descriptor when the process dies.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return held;
  }
  fd_ = fd;
  return false;
}

std::string DefaultLockPath() {
  std::string folder;
  if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0)
    folder = std::string(runtime) + "/quilmet";
  else
    folder = "/tmp/quilmet-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  return folder + "/Quilmet.lock";
}

} // namespace quil::windows
