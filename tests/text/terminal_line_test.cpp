/*
 * Checks that terminal_line makes any text fit one bounded line, with control characters turned to
 * spaces and addresses hidden, and ends it with the given mark when it had to cut.
 */
#include "text/terminal_line.h"

#include <gtest/gtest.h>

#include <string>

namespace varrowen {

namespace {

TEST(TerminalLineTest, OneSafeLineWithoutAddresses) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t max_bytes;
    std::string line;
  };
  // Sixty bytes fit a bound of 60 with no mark. With "长" added there are 63 against 62, so the
  // three-byte character goes and "~" makes 61.
  const std::string kLong(60, 'x');
  // Addresses are replaced before the cut: a bound of 5 leaves "<add~", not the start of the
  // address.
  const Case cases[] = {
      {"plain text and CJK stay", "保存失败: exit 1", 100, "保存失败: exit 1"},
      {"any scheme, in any case, with what clings to it",
       "at HTTPS://h/a?token=S, url=ws://h/x (file:///etc)", 100,
       "at <address> <address> <address>"},
      {"a word without the scheme's mark stays", "see h/a?token or a:b", 100,
       "see h/a?token or a:b"},
      {"line breaks, tabs and escapes", "a\r\n\tb\x1b[2J\x7F", 100, "a   b [2J "},
      {"C1 controls, the CSI one too", "a\u0085b\u009B31m", 100, "a b 31m"},
      {"an escape does not hide an address", "\x1b]8;;http://h/a?t=S\x07", 100, " <address> "},
      {"bytes that are not UTF-8", "a\xFF\xE4\xB8 b\xC0\xAF", 100, "a\uFFFD\uFFFD b\uFFFD\uFFFD"},
      {"a line that just fits", kLong, 60, kLong},
      {"cut at a character's start, the mark within the bound", kLong + "长", 62, kLong + "~"},
      {"an address cut short", "https://h/a?token=SECRET", 5, "<add~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminal_line(c.text, c.max_bytes, "~"), c.line);
  }
  // A mark of several bytes leaves room for itself: 4 + 3 bytes.
  EXPECT_EQ(terminal_line("一二三", 7, "\u2026"), "一\u2026");
}

}  // namespace

}  // namespace varrowen
