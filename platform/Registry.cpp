#include "Registry.h"

#include "Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quil::platform {
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string &what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The registry's lines without their line breaks; a missing file has none.
std::vector<std::string> ReadLines(const std::string &path) {
  // Non-blocking: a FIFO in its place must not hang the reader.
  const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT)
      return {};
    ThrowErrno(errno, path);
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0)
    ThrowErrno(errno, path);
  if (!S_ISREG(info.st_mode))
    ThrowErrno(EINVAL, path + ": not a regular file");
  std::string text;
  std::array<std::uint8_t, 4096> chunk;
  for (std::size_t n; (n = ReadFully(fd.get(), chunk, path)) > 0;)
    text.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));

  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text.substr(from, end - from));
  if (from < text.size())
    lines.push_back(text.substr(from));
  return lines;
}

// The ProgID of an entry line, or "" for a line that is no entry.
std::string_view ProgIdOf(std::string_view line) {
  const std::size_t tab = line.find('\t');
  return tab == std::string_view::npos ? std::string_view{} : line.substr(0, tab);
}

bool IsEntryFor(std::string_view line, std::string_view progId) {
  const std::string_view id = ProgIdOf(line);
  return !id.empty() && EqualsIgnoringCase(id, progId);
}

void WriteLines(const std::string &path, const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + '\n';
  WriteFileAtomic(path,
                  std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
}

// The file a path names after following symbolic links at its end, also when the last target
// does not exist yet; the rename of the atomic writer then replaces the target, not the link.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::array<char, PATH_MAX> target;
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0)
      return path; // not a link (or not there): the file itself
    if (static_cast<std::size_t>(n) == target.size())
      ThrowErrno(ENAMETOOLONG, path);
    const std::string next(target.data(), static_cast<std::size_t>(n));
    path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
  }
  ThrowErrno(ELOOP, path);
}

// Holds an exclusive lock on a folder for its lifetime. The registry file itself cannot carry
// the lock: every rewrite replaces it by a new file.
class FolderLock {
public:
  explicit FolderLock(const std::string &folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_.get() < 0)
      ThrowErrno(errno, folder);
    while (flock(fd_.get(), LOCK_EX) != 0)
      if (errno != EINTR)
        ThrowErrno(errno, folder);
  }

private:
  FileDescriptor fd_;
};

// Reads, changes and writes back the registry under the folder lock. change returns false when
// nothing needs writing.
template <class Change> void Rewrite(Change change) {
  const std::string path = FollowLinks(RegistryPath());
  std::filesystem::create_directories(FolderOf(path));
  const FolderLock lock(FolderOf(path));
  std::vector<std::string> lines = ReadLines(path);
  if (change(lines))
    WriteLines(path, lines);
}

void CheckProgId(std::string_view progId, const std::string &libraryPath = {}) {
  if (progId.empty() || !FitsRegistryLine(progId) || !FitsRegistryLine(libraryPath))
    throw std::system_error(EINVAL, std::generic_category(), "registry entry");
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

bool FitsRegistryLine(std::string_view text) {
  return text.find_first_of("\t\n\r") == std::string_view::npos;
}

std::string RegistryPath() {
  if (const char *explicitPath = std::getenv("QUILMET_REGISTRY"); explicitPath && *explicitPath)
    return explicitPath;
  if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return std::string(data) + "/quilmet/components";
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/quilmet/components";
}

std::optional<std::string> LookupProgId(std::string_view progId) {
  for (const std::string &line : ReadLines(RegistryPath()))
    if (IsEntryFor(line, progId))
      return line.substr(line.find('\t') + 1);
  return std::nullopt;
}

void RegisterProgId(std::string_view progId, const std::string &libraryPath) {
  CheckProgId(progId, libraryPath);
  Rewrite([&](std::vector<std::string> &lines) {
    std::erase_if(lines, [&](const std::string &line) { return IsEntryFor(line, progId); });
    lines.push_back(std::string(progId) + '\t' + libraryPath);
    return true;
  });
}

void UnregisterProgId(std::string_view progId) {
  CheckProgId(progId);
  Rewrite([&](std::vector<std::string> &lines) {
    return std::erase_if(lines, [&](const std::string &line) { return IsEntryFor(line, progId); }) >
           0;
  });
}

} // namespace quil::platform
