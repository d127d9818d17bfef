#include "Registry.h"

#include "Files.h"
#include "TrustedPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace quil::platform {
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string &what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The registry opened, or nothing when it is not there (its folder included).
std::optional<TrustedFile> OpenRegistry(const std::string &path) {
  try {
    return OpenTrustedFile(path);
  } catch (const std::system_error &e) {
    if (e.code() == std::errc::no_such_file_or_directory)
      return std::nullopt;
    throw;
  }
}

// The registry's lines without their line breaks.
std::vector<std::string> ReadLines(const TrustedFile &file) {
  std::string text;
  std::array<std::uint8_t, 4096> chunk;
  for (std::size_t n; (n = ReadFully(file.fd.get(), chunk, file.path)) > 0;)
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

// Holds an exclusive lock on a folder for its lifetime. The registry file itself cannot carry
// the lock: every rewrite replaces it by a new file.
class FolderLock {
public:
  explicit FolderLock(const std::string &folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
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
// nothing needs writing. A registry that is a symbolic link (of this user or root) is written
// where the link leads, so the rename of the atomic writer replaces the target, not the link.
template <class Change> void Rewrite(Change change) {
  const std::string path = RegistryPath();
  MakeTrustedFolder(FolderOf(ResolveTrusted(path)));
  const std::string file = ResolveTrusted(path);
  const FolderLock lock(FolderOf(file));
  const std::optional<TrustedFile> existing = OpenRegistry(file);
  std::vector<std::string> lines;
  if (existing)
    lines = ReadLines(*existing);
  if (!change(lines))
    return;
  // A new registry is made without the group's write right, which a umask of 002 would give
  // it and which would then make it untrusted; a replaced one keeps its mode. Whatever took the
  // free name since it was read (a link of someone else's in a folder everyone may add to) is
  // neither written through nor replaced.
  FileDescriptor made(-1);
  if (!existing) {
    made = FileDescriptor(
        open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (made.get() < 0)
      ThrowErrno(errno, file);
  }
  try {
    WriteLines(file, lines);
  } catch (...) {
    if (made.get() >= 0)
      unlink(file.c_str()); // there was no registry before
    throw;
  }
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
  const std::string home = HomeFolder();
  if (home.empty())
    ThrowErrno(ENOENT, "no home folder for the registry");
  return home + "/.local/share/quilmet/components";
}

std::optional<std::string> LookupProgId(std::string_view progId) {
  const std::optional<TrustedFile> file = OpenRegistry(RegistryPath());
  if (!file)
    return std::nullopt;
  for (const std::string &line : ReadLines(*file))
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
