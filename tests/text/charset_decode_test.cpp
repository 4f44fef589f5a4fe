/*
 * Checks that decode_to_utf8 turns bytes in a declared charset into UTF-8 and keeps going past
 * bytes it cannot decode. The first two tests compare whole strings from tables of bytes, charset
 * name and expected text. The UCS-4 test asks only for valid output with the right start and end,
 * and the last one pushes a long text through. Where bytes may be bad, is_valid_utf8 judges the
 * output as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace varrowen {

namespace {

using namespace std::string_view_literals;

// U+FFFD, the Unicode replacement character, spelled as its three UTF-8 bytes.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// "中文" in GBK; "們" (82 83) is in GBK but not in GB 2312.
constexpr std::string_view kGbkChinese = "\xD6\xD0\xCE\xC4";
constexpr std::string_view kGbkOnlyThenChinese = "\x82\x83\xD6\xD0\xCE\xC4";

struct Case {
  const char* name;
  std::string_view bytes;
  std::string_view charset;
  std::string expected;
};

// Puts exactly one replacement character between the two parts, so a case built with it also fails
// when the decoder emits one mark per bad byte where a single one is expected.
std::string with_replacement(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(kReplacement) + std::string(after);
}

TEST(DecodeToUtf8, DecodesDeclaredCharsets) {
  const Case cases[] = {
      {"gbk", kGbkChinese, "gbk", "中文"},
      {"charset names ignore case", kGbkChinese, "GBK", "中文"},
      {"x-gbk", kGbkChinese, "x-gbk", "中文"},
      {"gb2312 with GBK-only characters keeps all text", kGbkOnlyThenChinese, "gb2312", "們中文"},
      {"GB_2312-80", kGbkOnlyThenChinese, "GB_2312-80", "們中文"},
      {"quoted name", kGbkChinese, "\"GBK\"", "中文"},
      {"Latin-1", "caf\xE9", "ISO-8859-1", "café"},
      {"UTF-8", "中文😀", "UTF-8", "中文😀"},
      {"utf8 spelling", "中文", "utf8", "中文"},
      {"no charset means UTF-8", "中文", "", "中文"},
      {"unknown charset is read as UTF-8", "中文", "x-no-such-charset", "中文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_to_utf8(c.bytes, c.charset), c.expected);
  }
}

TEST(DecodeToUtf8, ReplacesUndecodableBytesAndGoesOn) {
  // How many marks come out depends on what the bytes could have begun. E4 B8 is a sound start of
  // a three-byte character, so the pair yields one mark. ED may not be followed by A0, so in ED A0
  // 80 each byte is bad by itself and yields its own. The letter after an escape is z because a
  // hexadecimal digit there would be read as part of the escape.
  const Case cases[] = {
      {"UTF-8 stray byte", "a\xFFz", "utf-8", with_replacement("a", "z")},
      {"UTF-8 cut-off character is one replacement", "a\xE4\xB8z", "utf-8",
       with_replacement("a", "z")},
      {"UTF-8 surrogate", "a\xED\xA0\x80z", "utf-8",
       "a" + std::string(kReplacement) + std::string(kReplacement) + std::string(kReplacement) +
           "z"},
      {"UTF-8 truncated at end", "中\xE6\x96", "", with_replacement("中", "")},
      {"unknown charset with bad bytes", "\x80中", "x-no-such-charset", with_replacement("", "中")},
      {"GBK invalid byte in the middle", "\xD6\xD0\xFF\xCE\xC4", "gbk",
       with_replacement("中", "文")},
      {"GBK lead byte cut off at end", "\xD6\xD0\xD6", "gbk", with_replacement("中", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string decoded = decode_to_utf8(c.bytes, c.charset);
    EXPECT_EQ(decoded, c.expected);
    EXPECT_TRUE(is_valid_utf8(decoded));
  }
}

// Some of iconv's tables pass on code points that Unicode does not have: "\x00\x11\x00\x00"
// in UCS-4 is 0x110000, which a converter writes as F4 90 80 80. Each case is such a value
// followed by "中" in the same charset: the bad value becomes replacement characters, the
// rest is kept.
TEST(DecodeToUtf8, OutputIsStrictUtf8WhateverTheCharset) {
  using namespace std::string_literals;
  // Both spell U+4E2D, high byte first and low byte first. Without the s suffix the leading NUL
  // bytes would leave the first string empty.
  const std::string big_endian_chinese = "\x00\x00\x4E\x2D"s;
  const std::string little_endian_chinese = "\x2D\x4E\x00\x00"s;
  struct BytesCase {
    const char* name;
    std::string bytes;
    const char* charset;
  };
  // The wchar_t row takes for granted a platform whose wchar_t is four bytes, low byte first: 00
  // 00 11 00 then reads as 0x110000.
  const BytesCase cases[] = {
      {"ucs-4", "\x00\x11\x00\x00"s + big_endian_chinese, "ucs-4"},
      {"ucs4", "\x00\x11\x00\x00"s + big_endian_chinese, "ucs4"},
      {"ucs-4be, largest value", "\x7F\xFF\xFF\xFF"s + big_endian_chinese, "ucs-4be"},
      {"ucs-4le", "\x00\x00\x11\x00"s + little_endian_chinese, "UCS-4LE"},
      {"wchar_t", "\x00\x00\x11\x00"s + little_endian_chinese, "wchar_t"},
      {"iso-10646", "\x00\x11\x00\x00"s + big_endian_chinese, "iso-10646"},
      {"csucs4", "\x00\x11\x00\x00"s + big_endian_chinese, "csucs4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string decoded = decode_to_utf8(c.bytes, c.charset);
    EXPECT_TRUE(is_valid_utf8(decoded));
    // The number of replacement characters is left open; only the start and the kept end are
    // fixed.
    EXPECT_TRUE(decoded.starts_with(kReplacement));
    EXPECT_TRUE(decoded.ends_with("中"));
  }
}

TEST(DecodeToUtf8, LongInputSurvivesOutputBufferRefills) {
  std::string gbk;
  std::string utf8;
  // Makes 80,000 bytes of GBK that decode to 120,000 bytes of UTF-8, so a piece lost or doubled at
  // a refill breaks the equality below.
  for (int i = 0; i < 20000; ++i) {
    gbk += kGbkChinese;
    utf8 += "中文";
  }
  EXPECT_EQ(decode_to_utf8(gbk, "gb2312"), utf8);
}

}  // namespace

}  // namespace varrowen
