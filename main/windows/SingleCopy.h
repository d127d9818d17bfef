// The previous-instance flag: a lock that the running program holds on a file in a private
// folder of the user. The kernel releases it when the program ends, however it ends.
#pragma once

#include <string>
#include <vector>

namespace quil::windows {

enum class SingleCopyCheck {
  Alone,       // the lock is taken: no other copy runs
  AnotherCopy, // another copy holds the lock
  NoLock,      // no lock could be taken anywhere, so nobody can tell
};

// $XDG_RUNTIME_DIR/quilmet when XDG_RUNTIME_DIR is an absolute path, then /tmp/quilmet-<uid>.
std::vector<std::string> LockFolders();

class SingleCopyLock {
public:
  // The folders where the lock file Quilmet.lock may live, all of them tried.
  explicit SingleCopyLock(std::vector<std::string> folders = LockFolders());
  ~SingleCopyLock();
  SingleCopyLock(const SingleCopyLock &) = delete;
  SingleCopyLock &operator=(const SingleCopyLock &) = delete;

  // Takes the lock in every folder that can hold it, unless it is held already. A folder is made
  // with mode 0700 when missing and is used only when it is a folder (not a link) of this user
  // that nobody else may write. Another copy holding the lock in any folder gives AnotherCopy;
  // no folder at all that holds a lock gives NoLock.
  SingleCopyCheck Check();

private:
  std::vector<std::string> folders_;
  std::vector<int> fds_;
};

} // namespace quil::windows
