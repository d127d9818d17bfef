// The digest tool's steps without the window: the texts it shows, the file, text and
// command-line digests, the compare verdict and the compare button's enabling rule.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quil::digest {

inline constexpr const char *WindowCaption = "Quilmet           MD5"; // 11 blanks
inline constexpr const char *FileDigestCaption = "文件MD5";
inline constexpr const char *CompareCaption = "对比MD5";
inline constexpr const char *TextDigestCaption = "文字MD5";
inline constexpr const char *FileNamePlaceholder = "此处显示文件名";
inline constexpr const char *DigestPlaceholder = "此处显示计算出来的MD5";
inline constexpr const char *ExpectedPlaceholder = "此处输入要比对的MD5";
inline constexpr const char *InputPlaceholder = "此处输入要计算MD5的文字";

inline constexpr const char *FileDialogFilter = "*.*|*.*";
inline constexpr const char *FileDialogTitle = "请选择需要计算MD5的文件";

inline constexpr std::uint64_t FileSizeLimit = 2147483648u;
inline constexpr const char *TooBigText = "The file is too big!";
// In the digest box when a file cannot be digested, so that the digest of an earlier file never
// stands beside the new file's name.
inline constexpr const char *UnreadableText = "无法读取此文件，未计算MD5！";

inline constexpr const char *CompareSuccess = "比对成功，MD5值相同！";
inline constexpr const char *CompareFailure = "比对失败，MD5值不同！";

// The banner: the product's rights line, CR LF, the maker's web and e-mail addresses.
std::string BannerText();

// What the digest box shows for the file at path: the digest of empty input for an empty file,
// TooBigText from FileSizeLimit bytes on, otherwise its MD5 by HashFile; UnreadableText when the
// file cannot be read (missing, a folder, no rights, vanished while read).
std::string FileDigest(const std::string &path);

// The digest of a text (UTF-8, lines ending in CR LF) as its bytes in the ANSI code page; the
// digest of empty input for an empty text.
std::string TextDigest(std::string_view text);

// The verdict of comparing the digest box with the expected-digest box, without regard to case.
std::string CompareVerdict(std::string_view digest, std::string_view expected);

// The compare button's enabling rule: expected is 32 hexadecimal digits in either case, and the
// digest box holds the same digits.
bool CompareEnabled(std::string_view expected, std::string_view digest);

// The command line unchanged: the arguments after the program's name, joined by one blank (the
// shell has split the line and removed its quotes; a path split at single blanks is whole again).
std::string CommandLineOf(std::span<const char *const> arguments);

// Whether the command line is read as a path: longer than 3 characters.
bool CommandLineNamesFile(std::string_view commandLine);

// The start-up's digest of the file a command line names: nothing for an empty file (the digest
// box keeps its placeholder), UnreadableText when it cannot be read, otherwise its MD5. The file
// is streamed, so its size does not matter.
std::optional<std::string> CommandLineDigest(const std::string &path);

} // namespace quil::digest
