#include "KeyManagerWindow.h"

#include "Files.h"
#include "QuilmetSettings.h"
#include "SharedState.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace quil::keys {
namespace {

std::string Reason(int error) {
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
  default:
    return "错误代码 " + std::to_string(error);
  }
}

} // namespace

const char *PromptOf(form3::Box box) {
  using namespace form3;
  switch (box) {
  case Text1:
    return KeyManagerTexts::UserNamePrompt;
  case Text2:
  case Text3:
  case Text4:
  case Text5:
  case Text6:
    return KeyManagerTexts::OtherInfoPrompt;
  case Text7:
    return KeyManagerTexts::PhotoDigestPrompt;
  case Text8:
    return KeyManagerTexts::PasswordPrompt;
  case Text9:
    break;
  }
  return "";
}

std::string KeyManagerBanner() {
  return std::string(settings::BannerNotice) + settings::WebAddress + "\r\n" +
         settings::BannerCall + settings::ContactAddress;
}

std::optional<int> FixedDay(int year, int month, int day) {
  if (day == 29)
    return month == 2 && year % 4 != 0 ? std::optional<int>(28) : std::nullopt;
  if (day == 30)
    return month == 2 ? std::optional<int>(29) : std::nullopt;
  if (day == 31 && (month == 2 || month == 4 || month == 6 || month == 9 || month == 11))
    return 30;
  return std::nullopt;
}

std::string KeyFolder() { return Shared().ProgramFolder + "/KEY/"; }

KeyManagerFailure ReadFailure(const std::string &path, int error) {
  return KeyManagerFailure("无法读取文件：" + path + "\r\n" + Reason(error));
}

KeyManagerFailure WriteFailure(const std::string &path, int error) {
  return KeyManagerFailure("无法写入文件：" + path + "\r\n" + Reason(error));
}

std::uint64_t LengthForReading(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    throw ReadFailure(path, errno);
  if (!S_ISREG(info.st_mode))
    throw ReadFailure(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  return static_cast<std::uint64_t>(info.st_size);
}

std::vector<std::uint8_t> ReadHeadOf(const std::string &path, std::size_t limit) {
  try {
    return platform::ReadFileHead(path, limit);
  } catch (const std::system_error &error) {
    throw ReadFailure(path, error.code().value());
  }
}

void TellFailure(KeyManagerWindow &window) {
  try {
    throw;
  } catch (const KeyManagerFailure &failure) {
    window.Message(failure.what());
  } catch (const std::system_error &error) {
    window.Message("文件读写失败：" + Reason(error.code().value()));
  } catch (const std::exception &error) {
    window.Message(std::string("操作失败：") + error.what());
  } catch (...) {
    window.Message("操作失败");
  }
}

void RunEntryModeSwitch(KeyManagerWindow &window) {
  using namespace form3;
  // 1. Prompt texts into Text1 to Text8 (whatever the user had typed is lost).
  for (const Box box : {Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text8})
    window.SetText(box, PromptOf(box));
  // 2. The pool; the switch shows no message, so a failing stir is passed over.
  try {
    StirEntropyPool();
  } catch (const std::exception &) {
  }
  // 3. to 8. Layout, Command6, lists with their defaults, Option1.
  window.ShowEntryMode();
  // 9. The loaded key path.
  window.LoadedKeyPath.clear();
}

} // namespace quil::keys
