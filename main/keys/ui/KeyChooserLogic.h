// What the key chooser offers, searches and shows: plain routines over key files, no widgets.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quil::keys {

// The path list: the key file list's entries (filled by a scan of prefix, the key folder, when it
// is empty) with every occurrence of prefix taken out, keeping only names ending in ".KEY" in any
// case whose files measure at least 65,536 bytes.
std::vector<std::string> OfferedKeyPaths(const std::string &prefix);

// The key's remarks as text, trimmed; "" when the file cannot be read.
std::string RemarksOf(const std::string &path);

// The key report of path ("" for a damaged key or a read error), CR LF, the label and remarks:
// both the search line of a key and the details a list click shows.
std::string ReportWithRemarks(const std::string &path);

// The indexes of the search lines that contain keyword, trimmed, both sides upper-cased; an
// empty keyword matches nothing.
std::vector<std::size_t> MatchingLines(const std::vector<std::string> &searchLines,
                                       std::string_view keyword);

// The details of a key picked with the browse button, or nothing when CheckKeyFile calls it
// invalid. An expired key is shown like a valid one.
std::optional<std::string> BrowseDetails(const std::string &path);

// Replaces runs of 8, then 6, 4, 2 and 2 blanks by one blank, each pass left to right.
std::string CollapseBlankRuns(std::string text);

inline constexpr const char *RemarksLabel = "备注内容：　";

} // namespace quil::keys
