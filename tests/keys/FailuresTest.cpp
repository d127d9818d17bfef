#include "Failures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quil::keys {
namespace {

// The common causes of a failed read or write are told in words, as a full disk is.
TEST(FileErrorReason, CommonCausesHaveAText) {
  const struct {
    int error;
    const char *text;
  } cases[] = {
      {EIO, "磁盘读写错误"}, {EAGAIN, "系统资源暂时不足"}, {EWOULDBLOCK, "系统资源暂时不足"},
      {ENOMEM, "内存不足"},  {EMFILE, "打开的文件太多"},   {ENFILE, "打开的文件太多"},
      {EFBIG, "文件太大"},   {ENOSPC, "磁盘空间不足"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FileErrorReason(c.error), c.text) << c.error;
  EXPECT_EQ(FileErrorReason(EXDEV), "错误代码 " + std::to_string(EXDEV)) << "a rare one: its code";
}

// A failing disk met by a real read: the message names the file, the read and the cause. In a
// child, which alone reads under the fault.
TEST(FileErrorReason, AReadFromAFailingDiskIsToldAsADiskError) {
  test::TempDir dir;
  const std::string path = dir / "doc.qc";
  test::WriteFile(path, std::vector<std::uint8_t>(100, 7));
  const int code = test::RunInChild([&] {
    if (!test::FailFileReads())
      return 77;
    try {
      ReadHeadOf(path, 10);
    } catch (const UserFailure &failure) {
      return failure.what() == "无法读取文件：" + path + "\r\n磁盘读写错误" ? 0 : 1;
    }
    return 2;
  });
  if (code == 77)
    GTEST_SKIP() << "no system call filter here";
  EXPECT_EQ(code, 0) << "1: another text; 2: no failure";
}

} // namespace
} // namespace quil::keys
