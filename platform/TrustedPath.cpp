#include "TrustedPath.h"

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

// Why the entry at path cannot be trusted, or "" when it can.
std::string Objection(const std::string &path, const struct stat &info) {
  const std::string what = (S_ISDIR(info.st_mode) ? "the folder " : "the file ") + path;
  if (info.st_uid != geteuid() && info.st_uid != 0)
    return what + " belongs to another user";
  const bool rootSticky = S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & S_ISVTX);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !rootSticky)
    return what + " may be written by other users";
  return {};
}

} // namespace

UntrustedPath::UntrustedPath(const std::string &message)
    : std::system_error(EPERM, std::generic_category(), message), message_(message) {}

void CheckTrusted(const std::string &path, const struct stat &info) {
  if (const std::string why = Objection(path, info); !why.empty())
    throw UntrustedPath(path + " is not trusted: " + why);
}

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

std::string ResolveTrusted(const std::string &path) {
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

  std::string resolved = "/";
  bool missing = false;
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == "..") {
      // Below a missing folder ".." cannot be followed.
      if (missing)
        ThrowErrno(ENOENT, path);
      resolved = Parent(resolved);
      continue;
    }
    const std::string next = Join(resolved, part);
    if (missing) {
      resolved = next;
      continue;
    }
    if (lstat(next.c_str(), &info) != 0) {
      if (errno != ENOENT)
        ThrowErrno(errno, next);
      missing = true;
      resolved = next;
      continue;
    }
    if (S_ISLNK(info.st_mode)) {
      // The link itself lies in a folder already checked; what it leads to is checked next.
      if (++links > MaxLinks)
        ThrowErrno(ELOOP, path);
      const std::string target = ReadLink(next);
      PushParts(target, parts);
      if (target.front() == '/')
        resolved = "/";
      continue;
    }
    if (!parts.empty() && !S_ISDIR(info.st_mode))
      ThrowErrno(ENOTDIR, next);
    check(next);
    resolved = next;
  }
  return resolved;
}

std::string MakeTrustedFolder(const std::string &path) {
  const std::string planned = ResolveTrusted(path);
  std::vector<std::string> missing;
  for (std::string at = planned; at != "/"; at = Parent(at)) {
    struct stat info {};
    if (lstat(at.c_str(), &info) == 0)
      break;
    if (errno != ENOENT)
      ThrowErrno(errno, at);
    missing.push_back(at);
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
    if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST)
      ThrowErrno(errno, *folder);
  // Someone else may have made one of them first: the check runs on what is there now.
  const std::string resolved = ResolveTrusted(path);
  struct stat info {};
  if (lstat(resolved.c_str(), &info) != 0)
    ThrowErrno(errno, resolved);
  if (!S_ISDIR(info.st_mode))
    ThrowErrno(ENOTDIR, resolved);
  return resolved;
}

} // namespace quil::platform
