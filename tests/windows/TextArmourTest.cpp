// The text armours: the exact written form, the reader over texts as they come back from the
// clipboard and mail programs, every malformation, the normalised text and the copy button's
// header removal.
#include "TextArmour.h"

#include "AnsiCodePage.h"
#include "TestSupport.h"
#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace quil::windows {
namespace {

using test::ToHex;

Bytes Pattern(std::size_t n, std::uint8_t salt) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + salt);
  return bytes;
}

// The marker lines as the armours are exchanged, typed out here so that a changed constant shows.
const std::string CipherFirst = "-----------------------T_X_T_Q_C_0_1-----------------------";
const std::string KeyBegin = "----------------------K_E_Y_B_E_G_I_N----------------------";
const std::string KeyEnd = "---------------K_E_Y_E_N_D-----T_X_T_B_E_G_I_N-------------";
const std::string TextEnd = "------------------------T_X_T_E_N_D------------------------";
const std::string SignatureFirst = "-----------------------T_X_T_Q_S_0_1-----------------------";
const std::string TextLine = "---------------------------T_X_T---------------------------";
const std::string SigLine = "---------------------------S_I_G---------------------------";
const std::string SigEnd = "------------------------S_I_G_E_N_D------------------------";

// text with the first occurrence of what replaced by with; the test fails when it is not there.
std::string Replaced(std::string text, const std::string &what, const std::string &with) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos)
    text.replace(at, what.size(), with);
  return text;
}

std::string FirstDigitChanged(std::string digits, char sign) {
  digits[0] = sign;
  return digits;
}

// The armour with every line that holds only hex digits changed by change.
std::string EachHexLine(const std::string &armour,
                        const std::function<std::string(const std::string &)> &change) {
  std::string out;
  std::size_t lineStart = 0;
  while (true) {
    const std::size_t found = armour.find("\r\n", lineStart);
    const std::size_t end = found == std::string::npos ? armour.size() : found;
    const std::string line = armour.substr(lineStart, end - lineStart);
    const bool hex =
        !line.empty() && line.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    out += hex ? change(line) : line;
    if (found == std::string::npos)
      return out;
    out += "\r\n";
    lineStart = end + 2;
  }
}

// The hex lines broken after every width characters by breakText, as a mail program re-wraps
// long lines.
std::string Rewrapped(const std::string &armour, std::size_t width, const std::string &breakText) {
  return EachHexLine(armour, [&](const std::string &line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); i += width)
      out += (i > 0 ? breakText : "") + line.substr(i, width);
    return out;
  });
}

// ":" to "?" in place of "A" to "F" in the hex lines.
std::string OddSigns(const std::string &armour) {
  return EachHexLine(armour, [](std::string line) {
    for (char &c : line)
      if (c >= 'A' && c <= 'F')
        c = static_cast<char>(c - 'A' + ':');
    return line;
  });
}

// A blank after every character, a full-width blank after every seventh; also between CR and LF.
std::string Spread(const std::string &text) {
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
      continue; // inside a character of several bytes
    out += ++count % 7 == 0 ? "　" : " ";
  }
  return out;
}

// Every letter "A" to "F" in lower case, in the markers too.
std::string LowerHex(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'F')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

TEST(TextArmour, CipherArmourIsWrittenLineByLine) {
  const Bytes wrapped = Pattern(288, 3);
  const Bytes body = {0x00, 0xAB, 0xFF};
  EXPECT_EQ(WriteCipherArmour(wrapped, body),
            "以下部分为上方文字的密文：\r\n\r\n\r\n" + CipherFirst + "\r\n" + KeyBegin + "\r\n" +
                ToHex(wrapped) + "\r\n" + KeyEnd + "\r\n\r\n00ABFF\r\n\r\n" + TextEnd);
}

TEST(TextArmour, SignatureArmourKeepsTheTextAsItStands) {
  const Bytes signature = Pattern(48, 5);
  const std::string hex = ToHex(signature);
  const std::string text = " 第一行\r\nLine two \r\n";
  EXPECT_EQ(WriteSignatureArmour(text, signature),
            "以下部分为上方文字的签名：\r\n\r\n\r\n" + SignatureFirst + "\r\n" + TextLine +
                "\r\n\r\n" + text + "\r\n\r\n" + SigLine + "\r\n\r\n" + hex.substr(0, 48) + "\r\n" +
                hex.substr(48) + "\r\n\r\n" + SigEnd);
  EXPECT_EQ(PlainTextOutput("原文"), "以下部分为上方数据的原文：\r\n\r\n\r\n原文");
}

struct PastedCase {
  const char *name;
  std::function<std::string(const std::string &)> paste;
  bool reads;
};

TEST(TextArmour, CipherArmourReadsBackFromWhatUsersPaste) {
  const Bytes wrapped = Pattern(288, 9);
  const Bytes body = Pattern(1000, 1);
  const std::string armour = WriteCipherArmour(wrapped, body);
  const std::string keyHex = ToHex(wrapped);
  const std::string bodyHex = ToHex(body);
  const PastedCase cases[] = {
      {"unchanged", [](const std::string &a) { return a; }, true},
      {"header dropped by copy", [](const std::string &a) { return WithoutOutputHeaders(a); },
       true},
      {"re-wrapped with CR LF inside the hex",
       [](const std::string &a) { return Rewrapped(a, 76, "\r\n"); }, true},
      {"blanks and full-width blanks everywhere", Spread, true},
      {"lower-case hex", LowerHex, true},
      {"\":\" to \"?\" for \"A\" to \"F\"", OddSigns, true},
      {"first marker line deleted",
       [](const std::string &a) { return Replaced(a, CipherFirst + "\r\n", ""); }, true},
      {"quoted inside a mail",
       [](const std::string &a) { return "Dear Li,\r\n\r\n" + a + "\r\nregards\r\n"; }, true},
      {"first marker after the key begin line",
       [&](const std::string &a) {
         return Replaced(Replaced(a, CipherFirst + "\r\n", ""), keyHex,
                         keyHex + "\r\n" + CipherFirst);
       },
       false},
      {"key begin line missing", [](const std::string &a) { return Replaced(a, KeyBegin, ""); },
       false},
      {"key end line missing", [](const std::string &a) { return Replaced(a, KeyEnd, ""); }, false},
      {"text end line missing", [](const std::string &a) { return Replaced(a, TextEnd, ""); },
       false},
      {"key end before key begin",
       [&](const std::string &a) {
         return Replaced(Replaced(a, KeyBegin, "@"), KeyEnd, KeyBegin) + "\r\n" + KeyEnd;
       },
       false},
      {"key payload of 575 digits: a dash fewer after the key begin core",
       [](const std::string &a) { return Replaced(a, KeyBegin, KeyBegin.substr(0, 58)); }, false},
      {"key payload of 577 digits: a dash more after the key begin core",
       [](const std::string &a) { return Replaced(a, KeyBegin, KeyBegin + "-"); }, false},
      {"bad digit in the key",
       [&](const std::string &a) { return Replaced(a, keyHex, FirstDigitChanged(keyHex, 'G')); },
       false},
      {"bad digit in the body",
       [&](const std::string &a) { return Replaced(a, bodyHex, bodyHex.substr(1) + "@"); }, false},
      {"Chinese character in the body",
       [&](const std::string &a) { return Replaced(a, bodyHex, bodyHex.substr(1) + "中"); }, false},
      {"character outside the code page in the body",
       [&](const std::string &a) { return Replaced(a, bodyHex, bodyHex.substr(1) + "😀"); }, false},
      {"lone LF inside the hex", [](const std::string &a) { return Rewrapped(a, 76, "\n"); },
       false},
      {"tab inside the hex", [](const std::string &a) { return Rewrapped(a, 76, "\t"); }, false},
      {"odd body", [&](const std::string &a) { return Replaced(a, bodyHex, bodyHex.substr(1)); },
       false},
      {"body of one digit", [&](const std::string &a) { return Replaced(a, bodyHex, "A"); }, false},
      {"body of three digits", [&](const std::string &a) { return Replaced(a, bodyHex, "ABC"); },
       false},
      {"no body", [&](const std::string &a) { return Replaced(a, bodyHex, ""); }, false},
      {"nothing but the header",
       [](const std::string &) { return std::string("以下部分为上方文字的密文："); }, false},
  };
  for (const PastedCase &c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = ReadCipherArmour(c.paste(armour));
    ASSERT_EQ(read.has_value(), c.reads);
    if (read) {
      EXPECT_EQ(read->WrappedMessageKey, wrapped);
      EXPECT_EQ(read->Body, body);
    }
  }
}

TEST(TextArmour, BodyOfTwoDigitsGivesOneByte) {
  const auto read = ReadCipherArmour(WriteCipherArmour(Pattern(288, 0), Bytes{0x5A}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Body, Bytes{0x5A});
}

TEST(TextArmour, SignatureArmourReadsBackFromWhatUsersPaste) {
  const Bytes signature = Pattern(48, 77);
  const std::string text = "合同第3条\r\nPay Mr. Wang 100 yuan.\r\n";
  const std::string armour = WriteSignatureArmour(text, signature);
  const std::string hex = ToHex(signature);
  const Bytes signedBytes = platform::ToAnsiBytes("合同第3条PAYMR.WANG100YUAN.");
  struct SignatureCase {
    const char *name;
    std::function<std::string(const std::string &)> paste;
    bool reads;
    bool signature; // the signature payload is 96 good digits
  } cases[] = {
      {"unchanged", [](const std::string &a) { return a; }, true, true},
      {"header dropped by copy", [](const std::string &a) { return WithoutOutputHeaders(a); }, true,
       true},
      {"re-wrapped with CR LF", [](const std::string &a) { return Rewrapped(a, 20, "\r\n"); }, true,
       true},
      {"blanks and full-width blanks everywhere", Spread, true, true},
      {"lower case", [](const std::string &a) { return LowerHex(a); }, true, true},
      {"first marker line deleted",
       [](const std::string &a) { return Replaced(a, SignatureFirst, ""); }, true, true},
      {"signature of 95 digits",
       [&](const std::string &a) { return Replaced(a, hex.substr(48), hex.substr(49)); }, true,
       false},
      {"signature of 97 digits",
       [&](const std::string &a) { return Replaced(a, hex.substr(48), hex.substr(48) + "0"); },
       true, false},
      {"bad digit in the signature",
       [&](const std::string &a) {
         return Replaced(a, hex.substr(48), FirstDigitChanged(hex.substr(48), 'X'));
       },
       true, false},
      {"end line overlapping the signature line",
       [](const std::string &a) {
         return a.substr(0, a.find(SigLine)) + SigLine.substr(0, 32) + std::string(16, '-') +
                "S_I_G_E_N_D--------------";
       },
       true, false},
      {"text line missing", [](const std::string &a) { return Replaced(a, TextLine, ""); }, false,
       false},
      {"signature line missing", [](const std::string &a) { return Replaced(a, SigLine, ""); },
       false, false},
      {"end line missing", [](const std::string &a) { return Replaced(a, SigEnd, ""); }, false,
       false},
      {"first marker after the text line",
       [](const std::string &a) {
         return Replaced(Replaced(a, SignatureFirst, ""), TextLine, TextLine + SignatureFirst);
       },
       false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = SignatureArmourReader::Read(c.paste(armour));
    ASSERT_EQ(read.has_value(), c.reads);
    if (!read)
      continue;
    EXPECT_EQ(read->SignedBytes(), signedBytes);
    EXPECT_EQ(read->Signature().has_value(), c.signature);
    if (c.signature) {
      EXPECT_EQ(read->Signature(), signature);
    }
  }
}

TEST(TextArmour, SignedTextIsTheNormalisedTextOfWhatWasSigned) {
  // Texts whose own line breaks meet the armour's: the signed part cut from the armour is the
  // normalised text of the text alone.
  const std::string texts[] = {"a",          "a\r", "\nb", "x\r\r\n", "第一行\r\n\r\n第二行 ",
                               "ａｂｃ\tdef"};
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    const auto read = SignatureArmourReader::Read(WriteSignatureArmour(text, Pattern(48, 1)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->SignedBytes(), platform::ToAnsiBytes(NormalisedText(text)));
  }
  // A line break that became a lone LF in transit is part of the signed text.
  const std::string armour = WriteSignatureArmour("a\r\nb", Pattern(48, 1));
  std::string lone = armour;
  lone.replace(lone.find("a\r\nb"), 4, "a\nb");
  EXPECT_EQ(SignatureArmourReader::Read(armour)->SignedBytes(), platform::ToAnsiBytes("AB"));
  EXPECT_EQ(SignatureArmourReader::Read(lone)->SignedBytes(), platform::ToAnsiBytes("A\nB"));

  for (const std::string empty : {"", " \r\n　", "\r\n\r\n"})
    EXPECT_FALSE(SignatureArmourReader::Read(WriteSignatureArmour(empty, Pattern(48, 1))))
        << "nothing to sign reads as no armour";
}

TEST(TextArmour, NormalisedText) {
  const struct {
    const char *text;
    std::string normalised;
  } cases[] = {
      {"a b\r\nc", "ABC"},
      {"ａｂ　é", "ＡＢÉ"},
      {"\r \n", ""},        // blanks go first, so the CR and LF meet
      {"\r\r\n\n", "\r\n"}, // pairs from left to right, once
      {"a\nb\rc\td", "A\nB\rC\tD"},
      {"-- -", "---"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NormalisedText(c.text), c.normalised) << c.text;
}

// The normalised text character by character, as the rule reads: all of the text's characters
// at once, the removals in one pass.
std::string ReferenceNormalisedText(std::string_view text) {
  const std::u32string characters = platform::CodePoints(text);
  std::u32string s;
  bool crKept = false;
  for (const char32_t c : characters) {
    if (c == U' ' || c == U'\u3000')
      continue;
    if (c == U'\n' && crKept) {
      s.pop_back();
      crKept = false;
      continue;
    }
    s += platform::UpperCase(c);
    crKept = c == U'\r';
  }
  return platform::Utf8Text(s);
}

// The normaliser may take a long text in parts of any power of two from 4 KiB to 1 MiB. At every
// multiple of 4 KiB stands a point where a part could end: inside a CR LF pair (with blanks
// between), between parts of ASCII only and parts of other characters; inside a character of
// several bytes, a broken one, or letters whose capitals take fewer or more bytes.
TEST(TextArmour, NormalisedTextOfALongTextIsThatOfItsCharacters) {
  constexpr std::size_t Block = 4096, MiB = 1 << 20;
  auto build = [](const std::function<std::string(std::size_t)> &filler,
                  const std::function<std::pair<std::string, std::string>(std::size_t)> &across) {
    std::string text;
    // Block k ends with the first half of what stands across its end, block k + 1 begins with
    // the second half.
    for (std::size_t k = 1; k <= 3 * MiB / Block; ++k) {
      const std::string after = k > 1 ? across(k - 1).second : "";
      const std::string before = across(k).first;
      const std::string fill = filler(k);
      text += after + fill + std::string(Block - after.size() - fill.size() - before.size(), 'x') +
              before;
    }
    return text;
  };
  // The middle megabyte holds other characters than ASCII in every block; the others none.
  const std::string pairs =
      build([&](std::size_t k) { return k > MiB / Block && k <= 2 * MiB / Block ? "中é　a" : "a"; },
            [](std::size_t k) -> std::pair<std::string, std::string> {
              switch (k % 4) {
              case 0:
                return {"\r", "\n"};
              case 1:
                return {"\r ", "\n"};
              case 2:
                return {"\r", " \n"};
              default:
                return {"\r", "x\n"}; // a CR that stays, and a lone LF
              }
            });
  const std::string characters =
      build([](std::size_t) { return "ａ\t"; },
            [](std::size_t k) -> std::pair<std::string, std::string> {
              switch (k % 4) {
              case 0:
                return {"\xE4", "\xB8\xAD"}; // 中
              case 1:
                return {"\xE4\xB8", "A"}; // broken
              case 2:
                return {"\xC4\xB1\xC9", "\x90"}; // ı ɐ: capitals of one and three bytes
              default:
                return {"\xEF\xBB", "\xBF\x80\x80\x80\x80"};
              }
            });
  for (const std::string &text : {pairs, characters}) {
    const std::string normalised = NormalisedText(text);
    EXPECT_TRUE(normalised == ReferenceNormalisedText(text));
  }
  EXPECT_EQ(NormalisedText(pairs).find("\r\n"), std::string::npos);
  EXPECT_NE(NormalisedText(characters).find("\xE2\xB1\xAF"), std::string::npos)
      << "the capital of U+0250";
}

// Characters of several bytes in place of a marker line's dashes: the readers cut the payloads
// at distances counted in characters.
TEST(TextArmour, ReadersCountTheDistancesFromTheMarkersInCharacters) {
  // The written line with every dash outside its search string replaced by a Chinese character.
  auto foreign = [](std::string armour, const ArmourMarker &marker) {
    const std::string line(marker.Line);
    const std::size_t offset = marker.Offset();
    std::string changed;
    for (std::size_t i = 0; i < offset; ++i)
      changed += "中";
    changed += marker.Search;
    for (std::size_t i = offset + marker.Search.size(); i < line.size(); ++i)
      changed += "中";
    return Replaced(std::move(armour), line, changed);
  };
  const Bytes wrapped = Pattern(288, 4);
  const Bytes body = Pattern(64, 2);
  std::string cipher = WriteCipherArmour(wrapped, body);
  for (const ArmourMarker &marker : CipherArmour::Markers)
    cipher = foreign(cipher, marker);
  const auto read = ReadCipherArmour(cipher);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->WrappedMessageKey, wrapped);
  EXPECT_EQ(read->Body, body);

  const Bytes signature = Pattern(48, 6);
  std::string signed_ = WriteSignatureArmour("签名的文字 text", signature);
  for (const ArmourMarker &marker : SignatureArmour::Markers)
    signed_ = foreign(signed_, marker);
  const auto reader = SignatureArmourReader::Read(signed_);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->SignedBytes(), platform::ToAnsiBytes("签名的文字TEXT"));
  EXPECT_EQ(reader->Signature(), signature);
}

TEST(TextArmour, HexFormReader) {
  const struct {
    std::string payload;
    std::optional<Bytes> bytes;
  } cases[] = {
      {"00FF7a", std::nullopt}, // lower case never reaches the reader
      {"00FF7A", Bytes{0x00, 0xFF, 0x7A}},
      {":;<=>?", Bytes{0xAB, 0xCD, 0xEF}},
      {"@0", std::nullopt},
      {"G0", std::nullopt},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"中0", std::nullopt},
      {"中", std::nullopt},
      {"0 ", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ReadHexForm(c.payload), c.bytes) << c.payload;
}

TEST(TextArmour, CopyDropsOnlyHeadersAtTheVeryStart) {
  const std::string cipher = WriteCipherArmour(Pattern(288, 0), Bytes{1});
  const std::string placeholder =
      "系统处理的结果在此处输出\r\n也可以按右边的按键将此处的内容复制到剪贴板当中去";
  const std::string longText =
      "以下部分为上方文字的签名：" + std::string(40000, 'x') + "以下部分为上方文字的密文：tail";
  const struct {
    const char *name;
    std::string output;
    std::string copied;
  } cases[] = {
      {"cipher armour", cipher, "\r\n\r\n\r\n" + cipher.substr(cipher.find(CipherFirst))},
      {"placeholder", placeholder, placeholder},
      {"cipher then signature header", "以下部分为上方文字的密文：以下部分为上方文字的签名：\r\nx",
       "\r\nx"},
      {"signature then cipher header", "以下部分为上方文字的签名：以下部分为上方文字的密文：x",
       "以下部分为上方文字的密文：x"},
      {"plain-text header", PlainTextOutput("原文"), "\r\n\r\n\r\n原文"},
      {"header not at the start", "x以下部分为上方文字的密文：", "x以下部分为上方文字的密文："},
      {"long text, headers further on", longText, longText.substr(39)},
      {"empty", "", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(WithoutOutputHeaders(c.output), c.copied) << c.name;
}

} // namespace
} // namespace quil::windows
