#include "SingleCopy.h"

#include "Files.h"
#include "TrustedPath.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quil::windows {
namespace {

using platform::FileDescriptor;

constexpr const char *LockName = "Quilmet.lock";

// The folder opened when it is a private folder of this user, made when missing; else -1. A
// folder in a shared place could otherwise be someone else's, or a link into one, and a folder
// above it that others may change could be swapped for one of theirs.
int OpenPrivateFolder(const LockFolder &folder) {
  std::string path;
  try {
    const std::string above = platform::FolderOf(folder.path);
    path =
        folder.makeParents ? platform::MakeTrustedFolder(above) : platform::ResolveTrusted(above);
  } catch (const std::system_error &) {
    return -1;
  }
  if (path != "/")
    path += '/';
  path += folder.path.substr(folder.path.find_last_of('/') + 1);
  mkdir(path.c_str(), 0700);
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || info.st_uid != geteuid() ||
      (info.st_mode & 022) != 0)
    return -1;
  return fd.release();
}

} // namespace

std::vector<LockFolder> LockFolders() {
  std::vector<LockFolder> folders;
  if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    folders.emplace_back(std::string(runtime) + "/quilmet");
  folders.emplace_back("/tmp/quilmet-" + std::to_string(getuid()));
  if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/')
    folders.emplace_back(std::string(cache) + "/quilmet", true);
  else if (const std::string home = platform::HomeFolder(); !home.empty())
    folders.emplace_back(home + "/.cache/quilmet", true);
  return folders;
}

SingleCopyLock::SingleCopyLock(std::vector<LockFolder> folders) : folders_(std::move(folders)) {}

SingleCopyLock::~SingleCopyLock() {
  for (const int fd : fds_)
    close(fd);
}

SingleCopyCheck SingleCopyLock::Check() {
  if (!fds_.empty())
    return SingleCopyCheck::Alone;
  std::vector<int> taken;
  bool held = false;
  for (const LockFolder &folder : folders_) {
    const FileDescriptor dir(OpenPrivateFolder(folder));
    if (dir.get() < 0)
      continue;
    // Close on exec: the repair script and any other child must not carry the lock on.
    FileDescriptor fd(
        openat(dir.get(), LockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    struct stat info {};
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    // flock belongs to the open file description, so a second open in the same process
    // conflicts too, and the lock goes with the last descriptor when the process dies.
    int result;
    while ((result = flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0)
      taken.push_back(fd.release());
    else if (errno == EWOULDBLOCK)
      held = true;
  }
  if (held || taken.empty()) {
    for (const int fd : taken)
      close(fd);
    return held ? SingleCopyCheck::AnotherCopy : SingleCopyCheck::NoLock;
  }
  fds_ = std::move(taken);
  return SingleCopyCheck::Alone;
}

} // namespace quil::windows
