/*
 * Checks what a console writes to its two streams and how a progress line is fitted to a width.
 * The console tests hand it temporary files, then read both back and compare them byte for byte,
 * escape sequences included. The progress test runs a table of inputs against exact lines.
 */
#include "cli/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "cli/terminal_progress.h"

namespace varrowen {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string contents(std::FILE* file) {
  // The stream was just written, so it must be repositioned before C allows reading from it.
  std::rewind(file);
  std::string text;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

TEST(Console, StatusLineStaysOutOfThePaneText) {
  File out(std::tmpfile()), err(std::tmpfile());
  Console console(out.get(), err.get(), true, true);
  console.set_status("1/2");
  console.print("1:");  // pane text mid-line: the status waits for the line to end
  console.set_status("2/2");
  console.print("开始下载：x\n");
  console.clear_status();
  console.print("tail\n");
  EXPECT_EQ(contents(out.get()), "1:开始下载：x\ntail\n");
  // In order: 1/2 drawn, erased for "1:", 2/2 drawn only once the newline arrives, erased by
  // clear_status. The tail adds nothing.
  EXPECT_EQ(contents(err.get()), "\r1/2\x1b[K\r\x1b[K\r2/2\x1b[K\r\x1b[K");
}

TEST(Console, NoStatusLineWhenNotEnabledAndNothingOnceSilenced) {
  File out(std::tmpfile()), err(std::tmpfile());
  Console console(out.get(), err.get(), false, false);
  console.set_status("1/2");
  console.print("a\n");
  console.silence();
  console.print("b\n");
  EXPECT_EQ(contents(out.get()), "a\n");
  EXPECT_EQ(contents(err.get()), "");
}

TEST(ProgressLine, FitsTheTerminalAndShowsNoControlCharacters) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    bool known;
    seconds elapsed;
    std::string what;
    // Counted in terminal cells: "3/10  00:00  " takes 13, so 20 columns fit three double-width
    // characters (19) and a fourth would need 21.
    size_t columns;
    std::string line;
  } cases[] = {
      {"searching", false, seconds(2), "", 80, "搜索中…  00:02"},
      {"title", true, seconds(65), "标题\nnext", 80, "3/10  01:05  标题 next"},
      {"hours", true, seconds(3725), "", 80, "3/10  1:02:05"},
      {"cut_wide_characters", true, seconds(0), "一二三四五", 20, "3/10  00:00  一二三"},
      {"wide_from_u1100_on", true, seconds(0), "\u1000\u1100", 15, "3/10  00:00  \u1000"},
      {"c1_control_and_bad_bytes", true, seconds(0),
       "a\u009B2J\xFF"
       "b",
       80, "3/10  00:00  a 2J\uFFFDb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(progress_line(c.known, 3, 10, c.elapsed, c.what, c.columns), c.line);
  }
}

}  // namespace

}  // namespace varrowen
