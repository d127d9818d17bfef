// The previous-instance flag: a lock that the running program holds on a file in the user's
// runtime folder. The kernel releases it when the program ends, however it ends.
#pragma once

#include <string>

namespace quil::windows {

class SingleCopyLock {
public:
  // lockPath empty: DefaultLockPath().
  explicit SingleCopyLock(std::string lockPath = {});
  ~SingleCopyLock();
  SingleCopyLock(const SingleCopyLock &) = delete;
  SingleCopyLock &operator=(const SingleCopyLock &) = delete;

  // Takes the lock unless it is held already; true when another copy holds it. A lock file that
  // cannot be made at all blocks nobody: the program then starts as if it were alone.
  bool AnotherCopyRunning();

private:
  std::string path_;
  int fd_ = -1;
};

// $XDG_RUNTIME_DIR/quilmet/Quilmet.lock, else /tmp/quilmet-<uid>/Quilmet.lock. The folder is
// made private to the user.
std::string DefaultLockPath();

} // namespace quil::windows
