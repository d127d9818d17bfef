// How the main program's operations tell a failure: file errors put into words with the file's
// path and the reason, anything else as a failed operation. Shared by the file operations, the
// text window and the key manager.
#pragma once

#include <cerrno>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace quil::keys {

// A failure already put into words for the user.
class UserFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// "无法读取文件：" / "无法写入文件：" + path + CR LF + the reason of a file error.
UserFailure ReadFailure(const std::string &path, int error);
UserFailure WriteFailure(const std::string &path, int error);

// The reason of a file error in words ("文件不存在", "磁盘空间不足", ...).
std::string FileErrorReason(int error);

// The text of the failure being handled (call inside a catch): a UserFailure as it is, another
// file error with its reason, a failed allocation as running out of memory, anything else as a
// failed operation. The text of any other exception never reaches the user.
std::string FailureText();

// The length of the regular file at path; a missing file, a folder or anything else that is no
// regular file throws a read failure of path.
std::uint64_t LengthForReading(const std::string &path);

// The first limit bytes of the file at path (fewer when it is shorter); a file error throws a read
// failure of path.
std::vector<std::uint8_t> ReadHeadOf(const std::string &path, std::size_t limit);

// The first size bytes of the file at path; a file error, or a file shorter than size (it shrank
// since it was measured), throws a read failure of path.
std::vector<std::uint8_t> ReadExactHeadOf(const std::string &path, std::size_t size);

// Runs step; a file error (std::system_error) in it, or a failed allocation, becomes a read
// failure of path.
template <typename Step> auto Reading(const std::string &path, Step step) {
  try {
    return step();
  } catch (const std::system_error &error) {
    throw ReadFailure(path, error.code().value());
  } catch (const std::bad_alloc &) {
    throw ReadFailure(path, ENOMEM);
  }
}

// Runs step; a file error or a failed allocation in it becomes a write failure of path.
template <typename Step> auto Writing(const std::string &path, Step step) {
  try {
    return step();
  } catch (const std::system_error &error) {
    throw WriteFailure(path, error.code().value());
  } catch (const std::bad_alloc &) {
    throw WriteFailure(path, ENOMEM);
  }
}

enum class KeyCheck : int; // KeyFile.h

// CheckKeyFile of path; a file that exists but cannot be opened or read throws a read failure of
// path.
KeyCheck CheckKeyFileForReading(const std::string &path);

// The key folder of a program folder: programFolder + "/KEY/".
std::string KeyFolderOf(const std::string &programFolder);

// The running program's key folder: KeyFolderOf(ProgramFolder).
std::string KeyFolder();

} // namespace quil::keys
