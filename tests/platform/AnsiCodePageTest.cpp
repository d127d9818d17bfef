#include "AnsiCodePage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace quil::platform {
namespace {

using test::Hex;
using test::ToHex;

struct TextCase {
  const char *text;
  const char *ansiHex;
};

TEST(AnsiCodePage, TextBecomesGbkBytesAndUnmappableCharactersBecomeQuestionMarks) {
  const TextCase cases[] = {
      {"", ""},
      {"QTK 01 key", "51544B203031206B6579"},
      {"中文", "D6D0CEC4"},
      {"口令 a", "BFDAC1EE2061"},
      {"€", "80"}, // the code page's single-byte euro
      {"团体", "CDC5CCE5"},
      {"a😀b", "613F62"},      // outside GBK: one "?" for the whole character
      {"\xE0\xB8\x81", "3F"}, // Thai, not in GBK
      {"x\xFFy", "783F79"},   // not UTF-8 at all
      {"\xE4\xB8", "3F3F"},   // a UTF-8 character cut short
  };
  for (const TextCase &c : cases)
    EXPECT_EQ(ToHex(ToAnsiBytes(c.text)), c.ansiHex) << c.text;
}

TEST(AnsiCodePage, BytesBecomeTextAndUndecodableBytesBecomeQuestionMarks) {
  const TextCase cases[] = {
      {"中文", "D6D0CEC4"},
      {"€", "80"},
      {"A?", "41D6"},          // a remark cut inside a two-byte character
      {"?0", "D630"},          // a lead byte that 0 cannot follow: 0 is kept
      {"?", "FF"},             // never a valid byte
      {"中?文", "D6D0FFCEC4"}, // decoding goes on after a bad byte
      {"", ""},
  };
  for (const TextCase &c : cases)
    EXPECT_EQ(FromAnsiBytes(Hex(c.ansiHex)), c.text) << c.ansiHex;
}

TEST(AnsiCodePage, LongChineseTextRoundTrips) {
  std::string text;
  for (int i = 0; i < 500; ++i)
    text += "密钥保护口令";
  const std::vector<std::uint8_t> bytes = ToAnsiBytes(text);
  EXPECT_EQ(bytes.size(), 500u * 12u);
  EXPECT_EQ(FromAnsiBytes(bytes), text);
}

} // namespace
} // namespace quil::platform
