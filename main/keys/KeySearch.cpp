#include "KeySearch.h"

#include "Failures.h"
#include "Hooks.h"
#include "KeyFile.h"
#include "KeyFileLayout.h"
#include "SharedState.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quil::keys {
namespace {

namespace fs = std::filesystem;

unsigned char Folded(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

bool HasKeyExtension(const std::string &name) {
  constexpr std::string_view ext = ".key";
  if (name.size() < ext.size())
    return false;
  for (std::size_t i = 0; i < ext.size(); ++i)
    if (Folded(name[name.size() - ext.size() + i]) != static_cast<unsigned char>(ext[i]))
      return false;
  return true;
}

// A file the user cannot open (no read rights, a path longer than the system allows) can never
// serve as a key; listed, it would make every search fail.
bool CanOpen(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  close(fd);
  return true;
}

// True when the stored fingerprint of the file at path equals wanted. A file that has vanished
// since the check holds no fingerprint; any other failure to read it throws.
bool HoldsFingerprint(const std::string &path, std::span<const std::uint8_t> wanted) {
  const Field field = KeyFileLayout::KeyFingerprint;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT)
      return false;
    throw std::system_error(errno, std::generic_category(), path);
  }
  std::uint8_t stored[16];
  const ssize_t n = pread(fd, stored, sizeof stored, static_cast<off_t>(field.offset));
  const int error = errno;
  close(fd);
  if (n < 0)
    throw std::system_error(error, std::generic_category(), path);
  return n == static_cast<ssize_t>(sizeof stored) &&
         std::equal(stored, stored + sizeof stored, wanted.begin());
}

} // namespace

bool KeyPathLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Folded(a[i]), y = Folded(b[i]);
    if (x != y)
      return x < y;
  }
  if (a.size() != b.size())
    return a.size() < b.size();
  return a < b;
}

bool KeyFileList::Add(std::string path) {
  if (entries_.size() >= MaxEntries)
    return false;
  const auto at = std::upper_bound(
      entries_.begin(), entries_.end(), path,
      [](const std::string &x, const std::string &y) { return KeyPathLess(x, y); });
  entries_.insert(at, std::move(path));
  return true;
}

void KeyFileList::RemoveAt(std::size_t index) {
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

KeyFileList &KeyFiles() {
  static KeyFileList list;
  return list;
}

void ScanKeyFolder(std::string &folder) {
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  std::error_code error;
  fs::directory_iterator it(folder, error);
  std::vector<std::string> files;
  std::vector<std::string> subFolders;
  // A listing that fails part way keeps what it found so far.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry &entry = *it;
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    // Links to folders are not followed: they could lead back up the tree.
    if (!entry.is_symlink(ignored) && entry.is_directory(ignored)) {
      if (name.front() != '.')
        subFolders.push_back(folder + name + "/");
    } else if (HasKeyExtension(name) && entry.is_regular_file(ignored) && CanOpen(folder + name)) {
      files.push_back(folder + name);
    }
  }
  for (std::string &file : files) {
    KeyFiles().Add(std::move(file));
    platform::PumpEvents();
  }
  for (std::string &sub : subFolders) {
    platform::PumpEvents();
    ScanKeyFolder(sub);
  }
}

std::string FindKeyByFingerprint(std::span<const std::uint8_t> fingerprint) {
  if (fingerprint.size() < KeyFileLayout::KeyFingerprint.size)
    throw std::out_of_range("FindKeyByFingerprint: fingerprint shorter than 16 bytes");
  KeyFileList &list = KeyFiles();
  if (list.Empty()) {
    std::string keyFolder = KeyFolder();
    ScanKeyFolder(keyFolder);
  }
  // Check every entry, from the last to the first, before removing any: an error then leaves
  // the list as it was.
  const std::vector<std::string> &entries = list.Entries();
  std::vector<bool> invalid(entries.size());
  for (std::size_t i = entries.size(); i-- > 0;)
    invalid[i] = CheckKeyFile(entries[i]) == KeyCheck::Invalid;
  for (std::size_t i = entries.size(); i-- > 0;)
    if (invalid[i])
      list.RemoveAt(i);
  for (std::size_t i = entries.size(); i-- > 0;)
    if (HoldsFingerprint(entries[i], fingerprint.first(16)))
      return entries[i];
  return "";
}

} // namespace quil::keys
