#include "TrustedPath.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <vector>

namespace quil::platform {
namespace {

constexpr int MaxLinks = 40; // as the kernel allows when it follows a path

[[noreturn]] void ThrowErrno(int error, const std::string &what) {
  throw std::system_error(error, std::generic_category(), what);
}

std::string Join(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Puts the parts of path in front of parts; empty parts and "." are left out.
void PushParts(const std::string &path, std::deque<std::string> &parts) {
  std::vector<std::string> found;
  for (std::size_t from = 0; from <= path.size();) {
    std::size_t end = path.find('/', from);
    if (end == std::string::npos)
      end = path.size();
    std::string part = path.substr(from, end - from);
    if (!part.empty() && part != ".")
      found.push_back(std::move(part));
    from = end + 1;
  }
  parts.insert(parts.begin(), found.begin(), found.end());
}

std::string ReadLink(const std::string &path) {
  std::vector<char> target(PATH_MAX);
  const ssize_t n = readlink(path.c_str(), target.data(), target.size());
  if (n < 0)
    ThrowErrno(errno, path);
  if (n == 0)
    ThrowErrno(ENOENT, path);
  if (static_cast<std::size_t>(n) == target.size())
    ThrowErrno(ENAMETOOLONG, path);
  return std::string(target.data(), static_cast<std::size_t>(n));
}

// Why the entry at path cannot be trusted, or "" when it can. A link's own mode means nothing:
// only its owner can change where it leads.
std::string Objection(const std::string &path, const struct stat &info) {
  const char *kind = S_ISDIR(info.st_mode)   ? "the folder "
                     : S_ISLNK(info.st_mode) ? "the link "
                                             : "the file ";
  const std::string what = kind + path;
  if (info.st_uid != geteuid() && info.st_uid != 0)
    return what + " belongs to another user";
  if (S_ISLNK(info.st_mode))
    return {};
  const bool rootSticky = S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & S_ISVTX);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !rootSticky)
    return what + " may be written by other users";
  return {};
}

} // namespace

UntrustedPath::UntrustedPath(const std::string &message)
    : std::system_error(EPERM, std::generic_category(), message), message_(message) {}

std::string HomeFolder() {
  if (const char *home = std::getenv("HOME"); home != nullptr && *home == '/')
    return home;
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd *found = nullptr;
  int error;
  while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
    return {};
  return found->pw_dir;
}

namespace {

// Where a path leads: the absolute path with every link followed, and the first part of it that
// is missing ("" when every part is there).
struct Walk {
  std::string resolved;
  std::string firstMissing;
};

// Follows path part by part. Each folder on the way, each link followed and the entry at the end
// pass the check; parts after a missing one are taken as they are written.
Walk WalkTrusted(const std::string &path) {
  if (path.empty())
    ThrowErrno(ENOENT, "an empty path");
  std::deque<std::string> parts;
  PushParts(path, parts);
  if (path.front() != '/') {
    std::vector<char> current(PATH_MAX);
    if (getcwd(current.data(), current.size()) == nullptr)
      ThrowErrno(errno, "the current folder");
    PushParts(current.data(), parts);
  }
  struct stat info {};
  auto check = [&](const std::string &at) {
    if (const std::string why = Objection(at, info); !why.empty())
      throw UntrustedPath(path + " is not trusted: " + why);
  };
  if (lstat("/", &info) != 0)
    ThrowErrno(errno, "/");
  check("/");

  Walk walk{"/", {}};
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == "..") {
      // Below a missing folder ".." cannot be followed.
      if (!walk.firstMissing.empty())
        ThrowErrno(ENOENT, path);
      walk.resolved = Parent(walk.resolved);
      continue;
    }
    const std::string next = Join(walk.resolved, part);
    if (!walk.firstMissing.empty()) {
      walk.resolved = next;
      continue;
    }
    if (lstat(next.c_str(), &info) != 0) {
      if (errno != ENOENT)
        ThrowErrno(errno, next);
      walk.firstMissing = walk.resolved = next;
      continue;
    }
    if (S_ISLNK(info.st_mode)) {
      // Someone else's link in a folder everyone may add to (such as /tmp) could lead anywhere.
      check(next);
      if (++links > MaxLinks)
        ThrowErrno(ELOOP, path);
      const std::string target = ReadLink(next);
      PushParts(target, parts);
      if (target.front() == '/')
        walk.resolved = "/";
      continue;
    }
    if (!parts.empty() && !S_ISDIR(info.st_mode))
      ThrowErrno(ENOTDIR, next);
    check(next);
    walk.resolved = next;
  }
  return walk;
}

} // namespace

std::string ResolveTrusted(const std::string &path) { return WalkTrusted(path).resolved; }

std::string MakeTrustedFolder(const std::string &path) {
  // One folder at a time, each in a folder that has just passed the check: a folder made by
  // someone else first, or a link put in place of one, fails the next check.
  Walk walk = WalkTrusted(path);
  for (int made = 0; !walk.firstMissing.empty(); ++made) {
    if (made > PATH_MAX / 2)
      ThrowErrno(ELOOP, path);
    if (mkdir(walk.firstMissing.c_str(), 0700) != 0 && errno != EEXIST)
      ThrowErrno(errno, walk.firstMissing);
    walk = WalkTrusted(path);
  }
  struct stat info {};
  if (lstat(walk.resolved.c_str(), &info) != 0)
    ThrowErrno(errno, walk.resolved);
  if (!S_ISDIR(info.st_mode))
    ThrowErrno(ENOTDIR, walk.resolved);
  return walk.resolved;
}

TrustedFile OpenTrustedFile(const std::string &path) {
  const Walk walk = WalkTrusted(path);
  if (!walk.firstMissing.empty())
    ThrowErrno(ENOENT, walk.firstMissing);
  // Non-blocking, so that a FIFO in the file's place cannot hold the open.
  TrustedFile file{
      FileDescriptor(open(walk.resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)),
      walk.resolved};
  if (file.fd.get() < 0)
    ThrowErrno(errno, walk.resolved);
  struct stat info {};
  if (fstat(file.fd.get(), &info) != 0)
    ThrowErrno(errno, walk.resolved);
  if (!S_ISREG(info.st_mode))
    ThrowErrno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, walk.resolved + ": not a regular file");
  if (const std::string why = Objection(walk.resolved, info); !why.empty())
    throw UntrustedPath(path + " is not trusted: " + why);
  return file;
}

} // namespace quil::platform
