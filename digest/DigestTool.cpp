/*
 * Turns paths, texts and command lines into what the digest window shows, as plain functions the
 * window calls. FileDigest and CommandLineDigest check the file through RegularFileLength before
 * hashing, and turn any exception from HashFile into UnreadableText. TextDigest hashes the text's
 * ANSI bytes. CompareVerdict and CompareEnabled compare both sides after the same upper-case fold.
 */
#include "DigestTool.h"

#include "AnsiCodePage.h"
#include "DigestHex.h"
#include "FileHash.h"
#include "Files.h"
#include "QuilmetSettings.h"

#include <algorithm>
#include <exception>

namespace quil::digest {
namespace {

// Digests and the texts compared with them are ASCII; other characters have no case to fold.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char &c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool IsHexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Any std::exception from HashFile becomes the text shown in the digest box, so a click never ends
// in an exception. This covers an open or read error and a file that shrinks while it is read.
std::string HashOrUnreadable(const std::string &path) {
  try {
    return HashFile(path);
  } catch (const std::exception &) {
    return UnreadableText;
  }
}

} // namespace

std::string BannerText() {
  return std::string(settings::ProductRightsLine) + "\r\n" + settings::WebAddress + "    " +
         settings::ContactAddress;
}

// Checks run in order: unreadable, empty, too big, then hash. An empty file answers with
// EmptyDigest without being read. A file of 2,147,483,647 bytes is hashed, and one of
// 2,147,483,648 gives TooBigText.
std::string FileDigest(const std::string &path) {
  const std::optional<std::uint64_t> length = platform::RegularFileLength(path);
  if (!length)
    return UnreadableText;
  if (*length == 0)
    return EmptyDigest;
  if (*length >= FileSizeLimit)
    return TooBigText;
  return HashOrUnreadable(path);
}

std::string TextDigest(std::string_view text) {
  // DigestBytes needs non-empty data, so empty text is answered directly.
  if (text.empty())
    return EmptyDigest;
  return BytesToHex(DigestBytes(platform::ToAnsiBytes(text)));
}

std::string CompareVerdict(std::string_view digest, std::string_view expected) {
  return Upper(digest) == Upper(expected) ? CompareSuccess : CompareFailure;
}

// Example: expected "d41d8cd98f00b204e9800998ecf8427e" folds to EmptyDigest's digits, and enables
// the button only when the digest box holds those digits in either case. With 31 digits or a G,
// the button is disabled.
bool CompareEnabled(std::string_view expected, std::string_view digest) {
  const std::string upper = Upper(expected);
  return upper.size() == 32 && IsHexDigits(upper) && Upper(digest) == upper;
}

// Index 0, the program's name, is skipped, so {"md5", "/tmp/my", "file"} gives "/tmp/my file".
// With no arguments the line is empty.
std::string CommandLineOf(std::span<const char *const> arguments) {
  std::string line;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1)
      line += ' ';
    line += arguments[i];
  }
  return line;
}

bool CommandLineNamesFile(std::string_view commandLine) {
  // Characters, not bytes: a UTF-8 continuation byte does not start one.
  const auto characters = std::count_if(commandLine.begin(), commandLine.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  // Example: "文件" is six bytes but two characters, so it is not read as a path; "a.txt" has five
  // characters and is.
  return characters > 3;
}

// Unlike FileDigest, no size limit applies here, and an empty file yields nothing rather than
// EmptyDigest.
std::optional<std::string> CommandLineDigest(const std::string &path) {
  const std::optional<std::uint64_t> length = platform::RegularFileLength(path);
  if (!length)
    return UnreadableText;
  if (*length == 0)
    return std::nullopt;
  return HashOrUnreadable(path);
}

} // namespace quil::digest
