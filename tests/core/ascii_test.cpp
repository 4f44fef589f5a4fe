#include "core/ascii.h"

#include <gtest/gtest.h>

namespace varrowen {

namespace {

// Bytes beyond ASCII are parts of UTF-8 or GBK characters: changing one would break the text.
TEST(Ascii, ChangesOnlyAsciiLettersAndBlanks) {
  EXPECT_EQ(ascii_lower("Content-Type: TEXT/html; Charset=GBK \xC3\x84\xD6\xD0"),
            "content-type: text/html; charset=gbk \xC3\x84\xD6\xD0");

  struct Case {
    const char* name;
    const char* text;
    const char* prefix;
    bool starts;
  };
  const Case cases[] = {
      {"same case", "http://h", "http://", true},
      {"other case", "HTTPS://h", "https://", true},
      {"prefix in capitals", "https://h", "HTTPS", true},
      {"too short", "http", "http://", false},
      {"letters only fold", "http:\\\\h", "http://", false},
      {"non-ASCII is not folded", "\xC3\x84x", "\xC3\xA4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(starts_with_no_case(c.text, c.prefix), c.starts);
  }

  for (const char c : {'a', 'z', 'A', 'Z', '0', '9'}) EXPECT_TRUE(is_ascii_alnum(c)) << c;
  // Each range's neighbours, and a byte that a Latin-1 locale calls a letter (é).
  for (const char c : {'`', '{', '@', '[', '/', ':', '\0', '\xE9'})
    EXPECT_FALSE(is_ascii_alnum(c)) << int(c);

  EXPECT_EQ(trim(" \t key = value\r\n"), "key = value");
  EXPECT_EQ(trim(" \r\n\t"), "");
  EXPECT_EQ(trim("\"'gbk' ", " \"'"), "gbk");
  EXPECT_EQ(trim("\xE3\x80\x80x"), "\xE3\x80\x80x") << "only the blanks asked for";
}

}  // namespace

}  // namespace varrowen
