/*
 * Supplies the key chooser's data. It takes the shared key-file list, scanning the key folder
 * first if the list is empty. It strips the folder prefix from each entry and keeps only
 * long-enough .KEY files. It pairs each path with a search line built from the key report and
 * remarks, and matches keywords case-insensitively. It also composes the details text for a
 * browsed key from the fixed fields of its file head.
 */
#include "KeyChooserLogic.h"

#include "Digests.h"
#include "Files.h"
#include "KeyFile.h"
#include "KeyReport.h"
#include "KeySearch.h"

#include <QString>

#include <filesystem>
#include <system_error>

namespace quil::keys {
namespace {

namespace L = KeyFileLayout;

// The other information as one text: OtherInfo1 to OtherInfo5 side by side.
constexpr Field OtherInfo{L::OtherInfo1.offset, L::OtherInfo5.end() - L::OtherInfo1.offset};
// What the browse details read of the file.
constexpr std::size_t DetailsSize = L::IdentityBlock.offset;

// Upper-cases through QString, so letters outside ASCII are folded too.
std::string UpperCased(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .toUpper()
      .toStdString();
}

void RemoveAll(std::string &text, const std::string &piece) {
  // An empty piece would match at the same position forever without erasing anything.
  if (piece.empty())
    return;
  // The search resumes at the erase point, since the text after it has moved there.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
    text.erase(at, piece.size());
}

bool EndsInKey(const std::string &entry) {
  // Case-insensitive: "a.Key" passes.
  return entry.size() >= 4 && UpperCased(entry.substr(entry.size() - 4)) == ".KEY";
}

bool LongEnough(const std::string &path) {
  std::error_code error;
  // A missing or unreadable file counts as too short.
  const auto size = std::filesystem::file_size(path, error);
  return !error && size >= L::FileSize;
}

std::string HolderKindWord(std::uint8_t kind) {
  switch (kind) {
  case HolderMale:
    return "男";
  case HolderFemale:
    return "女";
  default:
    return "团体"; // the suite writes no other value
  }
}

std::string DateText(const char *label, int year, int month, int day) {
  return label + std::to_string(year) + "年" + std::to_string(month) + "月" + std::to_string(day) +
         "日";
}

} // namespace

std::vector<std::string> OfferedKeyPaths(const std::string &prefix) {
  if (KeyFiles().Empty()) {
    std::string folder = prefix;
    // The scan gets a copy, so whatever it does to its argument leaves prefix unchanged.
    ScanKeyFolder(folder);
  }
  std::vector<std::string> paths;
  for (std::string entry : KeyFiles().Entries()) {
    RemoveAll(entry, prefix);
    paths.push_back(std::move(entry));
  }
  // The name filter runs first, so file sizes are queried only for .KEY entries.
  std::erase_if(paths, [](const std::string &entry) { return !EndsInKey(entry); });
  std::erase_if(paths, [&](const std::string &entry) { return !LongEnough(prefix + entry); });
  return paths;
}

std::string RemarksOf(const std::string &path) {
  try {
    // Only the bytes up to the end of the remarks field are read.
    const Bytes file = platform::ReadFileHead(path, L::KeyRemarks.end());
    if (file.size() < L::KeyRemarks.end())
      return "";
    return FieldText(file, L::KeyRemarks);
  } catch (const std::exception &) {
    return "";
  }
}

std::string ReportWithRemarks(const std::string &path) {
  std::string report;
  try {
    report = DescribeKeyFile(path);
  } catch (const std::exception &) {
  }
  // A failed report still yields the label and the remarks.
  return report + "\r\n" + RemarksLabel + RemarksOf(path);
}

std::vector<std::size_t> MatchingLines(const std::vector<std::string> &searchLines,
                                       std::string_view keyword) {
  std::vector<std::size_t> matches;
  // For example, "  abc " is trimmed and upper-cased to "ABC".
  const std::string wanted = UpperCased(TrimBlanks(keyword));
  if (wanted.empty())
    return matches;
  for (std::size_t i = 0; i < searchLines.size(); ++i)
    if (UpperCased(searchLines[i]).find(wanted) != std::string::npos)
      matches.push_back(i);
  return matches;
}

std::optional<std::string> BrowseDetails(const std::string &path) {
  if (CheckKeyFile(path) == KeyCheck::Invalid)
    return std::nullopt;
  const Bytes head = platform::ReadFileHead(path, DetailsSize);
  if (head.size() < DetailsSize)
    return std::nullopt; // shrank since the check
  const std::span<const std::uint8_t> bytes(head);
  const auto valid = FieldOf(bytes, L::ValidUntil);
  const auto born = FieldOf(bytes, L::BirthDate);
  const std::string lineBreak = "\r\n";
  // Valid-until years count from 2000 and birth years from 1900: valid bytes 30, 12, 31 read as
  // 2030年12月31日.
  return "密钥文件：" + path + lineBreak + lineBreak +                               //
         "用户名称" + " : " + FieldText(head, L::UserName) + lineBreak + lineBreak + //
         "　　密钥指纹：" + " : " + HexForm(FieldOf(bytes, L::KeyFingerprint)) + lineBreak +
         lineBreak +                                                                 //
         "　　用户的其他信息:" + HolderKindWord(head[L::HolderKind.offset]) + ", " + //
         DateText("有效期到", 2000 + valid[0], valid[1], valid[2]) + ", " +          //
         DateText("出生/成立于", 1900 + born[0], born[1], born[2]) + ", " +          //
         CollapseBlankRuns(FieldText(head, OtherInfo)) + lineBreak + lineBreak +     //
         "备注内容:" + FieldText(head, L::KeyRemarks);
}

std::string CollapseBlankRuns(std::string text) {
  // Ten blanks become 3 after the 8-run pass; the 6 and 4 passes skip them. The first 2-run pass
  // leaves 2, and the second leaves 1, which is why 2 appears twice.
  for (const std::size_t run : {8, 6, 4, 2, 2}) {
    const std::string blanks(run, ' ');
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(blanks); at != std::string::npos;
         at = text.find(blanks, from)) {
      out.append(text, from, at - from).push_back(' ');
      from = at + run;
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

} // namespace quil::keys
