#include "Failures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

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

// What the user reads for each kind of failure: words of the suite's own, never an exception's
// text (a type name such as "std::bad_alloc").
TEST(FailureText, TellsEachKindInWords) {
  const struct {
    const char *name;
    std::function<void()> fail;
    std::string text;
  } cases[] = {
      {"a failure put into words", [] { throw ReadFailure("/a/b", ENOENT); },
       "无法读取文件：/a/b\r\n文件不存在"},
      {"a file error", [] { throw std::system_error(ENOSPC, std::generic_category()); },
       "文件读写失败：磁盘空间不足"},
      {"memory run out", [] { throw std::bad_alloc(); }, "内存不足"},
      {"an array too long to allocate", [] { throw std::bad_array_new_length(); }, "内存不足"},
      {"a program error", [] { throw std::logic_error("std::vector: EngineObject is not set"); },
       "操作失败"},
      {"anything else", [] { throw 42; }, "操作失败"},
  };
  for (const auto &c : cases) {
    try {
      c.fail();
      ADD_FAILURE() << c.name << ": nothing thrown";
    } catch (...) {
      EXPECT_EQ(FailureText(), c.text) << c.name;
    }
  }
}

// Memory run out while a file is read or written names the file, as the other causes do.
TEST(FailureText, MemoryRunOutWhileReadingOrWritingNamesTheFile) {
  const auto textOf = [](const std::function<void()> &step) -> std::string {
    try {
      step();
    } catch (...) {
      return FailureText();
    }
    return "nothing thrown";
  };
  const auto runOut = [] { throw std::bad_alloc(); };
  EXPECT_EQ(textOf([&] { Reading("/d/a.qc", runOut); }), "无法读取文件：/d/a.qc\r\n内存不足");
  EXPECT_EQ(textOf([&] { Writing("/d/a", runOut); }), "无法写入文件：/d/a\r\n内存不足");
}

} // namespace
} // namespace quil::keys
