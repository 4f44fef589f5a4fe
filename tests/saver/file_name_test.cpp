/*
 * Checks how pdf_file_name turns a page title into a file name, in two tables of titles and the
 * exact names expected. The first table is about length: ".pdf" takes 4 of the 255 bytes, which
 * leaves 251 for the title. The second is about characters that would break, hide or disguise the
 * name. Lengths are in bytes, so one CJK character counts as three.
 */
#include "saver/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace varrowen {

namespace {

// Repeats whole pieces, so for a multi-byte character the count is in characters, not bytes.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Linux refuses names over 255 bytes: a longer title is cut to fit with ".pdf", at a character
// boundary, and an emoji's name that the cut would split is dropped whole.
TEST(PdfFileName, FitsTheFileSystemsLimit) {
  struct Case {
    const char* name;
    std::string title;
    std::string file;
  };
  // Sized so that 236 bytes and the 15 of "[grinning_face]" make exactly 251. One more x in front
  // pushes the name across the cut.
  const std::string x236 = repeat("x", 236);
  // 84 CJK characters are 252 bytes, so 83 of them remain, 249 bytes. With "ab" in front, 62
  // four-byte characters make 250, and one more would make 254. The full-width dot takes three
  // bytes where the plain one took one, so only 248 letters fit behind it.
  const Case cases[] = {
      {"short title", "标题 title", "标题 title.pdf"},
      {"separators replaced", "a/b\\c", "a_b_c.pdf"},
      {"251 bytes fit exactly", repeat("a", 251), repeat("a", 251) + ".pdf"},
      {"252 bytes cut by one", repeat("a", 252), repeat("a", 251) + ".pdf"},
      {"separator in the cut part", repeat("a", 250) + "/b/c", repeat("a", 250) + "_.pdf"},
      {"84 CJK characters", repeat("长", 84), repeat("长", 83) + ".pdf"},
      {"100 CJK characters", repeat("长", 100), repeat("长", 83) + ".pdf"},
      {"cut inside a 3-byte character", "a" + repeat("长", 100), "a" + repeat("长", 83) + ".pdf"},
      {"cut inside a 4-byte character", "ab" + repeat("𠀀", 70), "ab" + repeat("𠀀", 62) + ".pdf"},
      {"emoji name across the cut", x236 + "x[grinning_face]tail", x236 + "x.pdf"},
      {"emoji name ending at the cut", x236 + "[grinning_face]tail", x236 + "[grinning_face].pdf"},
      {"plain brackets across the cut", x236 + "xx[not an emoji]", x236 + "xx[not an emoji.pdf"},
      {"no space left at the cut", repeat("a", 250) + " b", repeat("a", 250) + ".pdf"},
      {"full-width dot counted", "." + repeat("a", 250), "\uFF0E" + repeat("a", 248) + ".pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = pdf_file_name(c.title);
    EXPECT_EQ(file, c.file);
    EXPECT_LE(file.size(), 255u);
  }
}

// The name is one line of visible text that does not hide itself; the title elsewhere stays.
TEST(PdfFileName, IsOneVisibleLine) {
  struct Case {
    const char* name;
    std::string title;
    std::string file;
  };
  // White space and control characters become a single space between words and vanish at the ends,
  // while bidi controls go without leaving a space. Only a dot in first place is replaced, judged
  // after leading white space is gone. Each invalid byte gives one U+FFFD, and a title with
  // nothing left becomes "_". Some literals are split because a hex escape would otherwise take in
  // the letter b after it.
  const Case cases[] = {
      {"line break and indent of the older template",
       "Jenkins入门系列之——01第一章 Jenkins是什么？ - \n        - CSDN博客",
       "Jenkins入门系列之——01第一章 Jenkins是什么？ - - CSDN博客.pdf"},
      {"tabs and CR LF", "\ta\t\tb\r\n", "a b.pdf"},
      {"C0, DEL and C1 controls",
       "a\x01"
       "b\x7F"
       "c\u0085d\u009B31m",
       "a b c d 31m.pdf"},
      {"Unicode spaces run together", "第一章\u3000\u3000概述\u00A0 end", "第一章 概述 end.pdf"},
      {"leading dot", ".NET Core 入门", "\uFF0ENET Core 入门.pdf"},
      {"dot behind white space", " \n..hidden", "\uFF0E.hidden.pdf"},
      {"inner dots kept", "a.b.", "a.b..pdf"},
      {"only white space", " \t\n\u3000 ", "_.pdf"},
      {"empty", "", "_.pdf"},
      {"bidi override dropped", "invoice\u202Efdp.exe", "invoicefdp.exe.pdf"},
      {"bidi isolates dropped", "a \u2066b\u2069 \u202Ac", "a b c.pdf"},
      {"only bidi controls", "\u202E\u2067", "_.pdf"},
      {"bytes that are not UTF-8",
       "a\xFF\xC0"
       "b",
       "a\uFFFD\uFFFDb.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pdf_file_name(c.title), c.file);
  }
}

}  // namespace

}  // namespace varrowen
