/*
 * Turns errno values and caught exceptions into the user's Chinese messages, and reads file
 * lengths and heads with errors raised as read failures naming the path. ReadFailure and
 * WriteFailure put the path before FileErrorReason's words; FailureText rethrows the current
 * exception to sort it by type; ReadHeadOf and CheckKeyFileForReading route file and allocation
 * errors through Reading.
 */
#include "Failures.h"

#include "Files.h"
#include "KeyFile.h"
#include "SharedState.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace quil::keys {

std::string FileErrorReason(int error) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
    return "文件不存在";
  case EACCES:
  case EPERM:
    return "没有访问权限";
  case ENOSPC:
  case EDQUOT:
    return "磁盘空间不足";
  case EROFS:
    return "磁盘只读";
  case EISDIR:
    return "这是一个文件夹";
  case EINVAL:
    return "不是普通文件";
  case ENAMETOOLONG:
    return "文件名太长";
  case EIO:
    return "磁盘读写错误";
  case EFBIG:
    return "文件太大";
  case EMFILE:
  case ENFILE:
    return "打开的文件太多";
  case ENOMEM:
    return "内存不足";
  // Where EWOULDBLOCK differs from EAGAIN it shares its text; where they are equal a second label
  // would not compile.
  case EAGAIN:
#if EWOULDBLOCK != EAGAIN
  case EWOULDBLOCK:
#endif
    return "系统资源暂时不足";
  default:
    // Any unlisted code is shown by its number.
    return "错误代码 " + std::to_string(error);
  }
}

UserFailure ReadFailure(const std::string &path, int error) {
  return UserFailure("无法读取文件：" + path + "\r\n" + FileErrorReason(error));
}

UserFailure WriteFailure(const std::string &path, int error) {
  return UserFailure("无法写入文件：" + path + "\r\n" + FileErrorReason(error));
}

std::string FailureText() {
  try {
    // Rethrowing the exception being handled lets the catch clauses sort it; outside a handler
    // this rethrow calls std::terminate.
    throw;
  } catch (const UserFailure &failure) {
    return failure.what();
  } catch (const std::system_error &error) {
    return "文件读写失败：" + FileErrorReason(error.code().value());
  } catch (const std::bad_alloc &) {
    return FileErrorReason(ENOMEM);
  } catch (...) {
    return "操作失败";
  }
}

std::uint64_t LengthForReading(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    throw ReadFailure(path, errno);
  // A folder maps to EISDIR and any other non-regular file to EINVAL, worded as a folder or as not
  // a regular file.
  if (!S_ISREG(info.st_mode))
    throw ReadFailure(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  return static_cast<std::uint64_t>(info.st_size);
}

std::vector<std::uint8_t> ReadHeadOf(const std::string &path, std::size_t limit) {
  return Reading(path, [&] { return platform::ReadFileHead(path, limit); });
}

std::vector<std::uint8_t> ReadExactHeadOf(const std::string &path, std::size_t size) {
  std::vector<std::uint8_t> head = ReadHeadOf(path, size);
  // A short read means the file shrank since it was measured, reported as a disk read error.
  if (head.size() < size)
    throw ReadFailure(path, EIO);
  return head;
}

KeyCheck CheckKeyFileForReading(const std::string &path) {
  return Reading(path, [&] { return CheckKeyFile(path); });
}

std::string KeyFolderOf(const std::string &programFolder) { return programFolder + "/KEY/"; }

std::string KeyFolder() { return KeyFolderOf(Shared().ProgramFolder); }

} // namespace quil::keys
