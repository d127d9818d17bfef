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

// A place for the lock file. Folders missing above it are made only when makeParents is set: a
// runtime folder that the system did not make is not ours to make.
struct LockFolder {
  LockFolder(std::string path, bool makeParents = false)
      : path(std::move(path)), makeParents(makeParents) {}
  bool operator==(const LockFolder &) const = default;
  std::string path;
  bool makeParents;
};

// $XDG_RUNTIME_DIR/quilmet when XDG_RUNTIME_DIR is an absolute path, then /tmp/quilmet-<uid>,
// then $XDG_CACHE_HOME/quilmet (when absolute) or else ~/.cache/quilmet, which no other user can
// take first as one can the folder in /tmp.
std::vector<LockFolder> LockFolders();

class SingleCopyLock {
public:
  // The folders where the lock file Quilmet.lock may live, all of them tried.
  explicit SingleCopyLock(std::vector<LockFolder> folders = LockFolders());
  ~SingleCopyLock();
  SingleCopyLock(const SingleCopyLock &) = delete;
  SingleCopyLock &operator=(const SingleCopyLock &) = delete;

  // Takes the lock in every folder that can hold it, unless it is held already. A folder is made
  // with mode 0700 when missing and is used only when it is a folder (not a link) of this user
  // that nobody else may write, on a way that passes the registry's check (TrustedPath.h).
  // Another copy holding the lock in any folder gives AnotherCopy; no folder at all that holds a
  // lock gives NoLock.
  SingleCopyCheck Check();

private:
  std::vector<LockFolder> folders_;
  std::vector<int> fds_;
};

} // namespace quil::windows
