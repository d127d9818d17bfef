// The key file list and the key search by KeyFingerprint.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quil::keys {

// The sorted list of the full paths of the key files under KEY: empty at program start, filled
// when a search or the key chooser finds it empty, entries removed only by the search.
class KeyFileList {
public:
  // Entry indexes are signed 16-bit values.
  static constexpr std::size_t MaxEntries = 32767;

  // Inserts path at its sorted place; false (and nothing added) when the list is full.
  bool Add(std::string path);
  const std::vector<std::string> &Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }
  void RemoveAt(std::size_t index);

private:
  std::vector<std::string> entries_;
};

// The order of the list: ASCII letters compared without regard to case, every other byte by its
// value (so non-ASCII UTF-8 paths sort by code point); paths equal but for case sort by bytes.
bool KeyPathLess(std::string_view a, std::string_view b);

// The program's key file list.
KeyFileList &KeyFiles();

// Adds every "*.key" file (any case) of folder and, depth first, of its sub-folders to the key
// file list, with one event-pump pass after each listed entry. Appends "/" to folder when it does
// not end with one. Only ordinary files (or links to them) that the user can open count; a file
// whose name begins with "." is kept. Folders whose names begin with "." and links to folders are
// not entered; a folder that is missing or cannot be listed adds nothing.
void ScanKeyFolder(std::string &folder);

// The path of a valid or expired key file whose KeyFingerprint equals fingerprint's first 16
// bytes, or "" when there is none. Scans ProgramFolder/KEY/ when the list is empty, then removes
// every entry that CheckKeyFile finds invalid, then searches from the last entry, so the entry
// that sorts last wins. An error reading a listed file (or an engine error) goes to the caller
// and leaves the list as it was. Throws std::out_of_range for a fingerprint under 16 bytes.
std::string FindKeyByFingerprint(std::span<const std::uint8_t> fingerprint);

} // namespace quil::keys
