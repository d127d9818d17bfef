#include "Registry.h"

#include "Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

namespace quil::platform {
namespace {

using Entry = std::pair<std::string, std::string>;

std::vector<Entry> ReadEntries(const std::string &path) {
  std::vector<Entry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0)
      continue;
    entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return entries;
}

void WriteEntries(const std::string &path, const std::vector<Entry> &entries) {
  std::string text;
  for (const auto &[progId, library] : entries)
    text += progId + '\t' + library + '\n';
  std::filesystem::create_directories(FolderOf(path));
  WriteFileAtomic(path,
                  std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
}

std::vector<Entry> Without(std::vector<Entry> entries, std::string_view progId) {
  std::erase_if(entries, [&](const Entry &e) { return EqualsIgnoringCase(e.first, progId); });
  return entries;
}

void CheckProgId(std::string_view progId, const std::string &libraryPath = {}) {
  auto bad = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  if (progId.empty() || std::ranges::any_of(progId, bad) || std::ranges::any_of(libraryPath, bad))
    throw std::system_error(EINVAL, std::generic_category(), "registry entry");
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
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
  for (auto &[id, library] : ReadEntries(RegistryPath()))
    if (EqualsIgnoringCase(id, progId))
      return library;
  return std::nullopt;
}

void RegisterProgId(std::string_view progId, const std::string &libraryPath) {
  CheckProgId(progId, libraryPath);
  const std::string path = RegistryPath();
  std::vector<Entry> entries = Without(ReadEntries(path), progId);
  entries.emplace_back(std::string(progId), libraryPath);
  WriteEntries(path, entries);
}

void UnregisterProgId(std::string_view progId) {
  CheckProgId(progId);
  const std::string path = RegistryPath();
  std::vector<Entry> entries = ReadEntries(path);
  const std::size_t before = entries.size();
  entries = Without(std::move(entries), progId);
  if (entries.size() != before)
    WriteEntries(path, entries);
}

} // namespace quil::platform
