/*
 * Checks conversion between UTF-8 and code points and single-character upper casing: exact round
 * trips, the code points each character gives, one replacement character for each broken byte or
 * invalid value, and upper case as the Unicode tables give it.
 */
#include "UnicodeText.h"

#include <gtest/gtest.h>

namespace quil::platform {
namespace {

TEST(UnicodeText, Utf8BecomesCodePointsAndBack) {
  // Covers empty text, plain ASCII, CJK and full-width forms, a character beyond the Basic
  // Multilingual Plane, and control and ideographic space characters.
  const std::string texts[] = {"", "QTK", "中文 ａ", "a😀b", "\r\n\t　"};
  for (const std::string &text : texts)
    EXPECT_EQ(Utf8Text(CodePoints(text)), text) << text;
  EXPECT_EQ(CodePoints("a😀中"), (std::u32string{U'a', 0x1F600, 0x4E2D}));
}

TEST(UnicodeText, BrokenUtf8BecomesOneReplacementForEachBrokenByte) {
  EXPECT_EQ(CodePoints("x\xFFy"), (std::u32string{U'x', 0xFFFD, U'y'}));
  // Two trailing broken bytes give two replacements, not one for the run.
  EXPECT_EQ(CodePoints("a\xE4\xB8"), (std::u32string{U'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(Utf8Text(std::u32string{U'a', 0xD800, 0x110000}), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(UnicodeText, UpperCaseFollowsTheUnicodeTables) {
  const struct {
    char32_t in, out;
  } cases[] = {
      {U'a', U'A'},   {U'z', U'Z'},   {U'A', U'A'},       {U'0', U'0'}, {U'-', U'-'},
      {U'é', U'É'},   {U'ａ', U'Ａ'}, {U'α', U'Α'},       {U'я', U'Я'}, {U'中', U'中'},
      {U'　', U'　'}, {U'\r', U'\r'}, {0x1F600, 0x1F600}, {U'ß', U'ß'}, // no one-character upper
                                                                        // case
  };
  for (const auto &c : cases)
    EXPECT_EQ(UpperCase(c.in), c.out) << static_cast<std::uint32_t>(c.in);
}

} // namespace
} // namespace quil::platform
