// The [pdf] section of the settings file: values the converter cannot use leave the default.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"

namespace varrowen {

namespace {

// Each row compares all three values, so a row that sets one key also shows that the others keep
// their defaults. parse_settings returns the settings alone; whether a refused value is reported
// is checked in the tests that use read_settings.
TEST(PdfSettingsTest, KeysAndTheirValues) {
  struct Case {
    const char* name;
    std::string ini;
    bool clean;
    std::string page_size;
    std::string style_sheet;
  };
  // Paper names match in any case but are stored in the converter's spelling, so letter becomes
  // Letter. A name outside the known ones, --quiet among them, is dropped for A4 and so never ends
  // up as the page size. A blank inside a style sheet's name is kept.
  const Case cases[] = {
      {"defaults", "", true, "A4", ""},
      {"clean off", "[pdf]\nclean = off\n", false, "A4", ""},
      {"clean false, any case", "[pdf]\nclean = FALSE\n", false, "A4", ""},
      {"clean unknown word", "[pdf]\nclean = maybe\n", true, "A4", ""},
      {"paper in the converter's spelling", "[pdf]\npage_size = letter\n", true, "Letter", ""},
      {"paper it does not know", "[pdf]\npage_size = A11\n", true, "A4", ""},
      {"paper that reads as an option", "[pdf]\npage_size = --quiet\n", true, "A4", ""},
      {"own style sheet", "[pdf]\nstyle_sheet = my print.css\n", true, "A4", "my print.css"},
      {"keys of another section", "[search]\nclean = off\npage_size = A3\n", true, "A4", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfSettings pdf = parse_settings(c.ini).pdf;
    EXPECT_EQ(pdf.clean, c.clean);
    EXPECT_EQ(pdf.page_size, c.page_size);
    EXPECT_EQ(pdf.style_sheet, c.style_sheet);
  }
}

// The bounds on an attempt: whole numbers within their ranges; anything else is reported and
// leaves the built-in value.
TEST(PdfSettingsTest, AttemptBounds) {
  struct Case {
    const char* name;
    std::string ini;
    std::uint64_t memory_mib;
    long cpu_s;
    long time_s;
    bool problem;
    // Last and with a default, so that rows not about the load wait can leave it out and still
    // have the built-in 10 seconds checked.
    long load_wait_s = 10;
  };
  // The ends of a range are accepted and the next number outside is not: 64 and 65536 MiB pass, 63
  // and 65537 fail, 3600 seconds pass, 3601 fail. 18446744073709551616 is 2 to the 64th, one more
  // than 64 bits can hold, and is refused like other numbers out of range. A key with nothing
  // after the equals sign is a problem too, not the same as a key left out.
  const Case cases[] = {
      {"defaults", "", 1024, 60, 300, false},
      {"all three", "[pdf]\nmemory_limit = 2048\ncpu_limit = 120\ntime_limit = 600\n", 2048, 120,
       600, false},
      {"lowest", "[pdf]\nmemory_limit = 64\ncpu_limit = 1\n", 64, 1, 300, false},
      {"highest", "[pdf]\nmemory_limit = 65536\ntime_limit = 3600\n", 65536, 60, 3600, false},
      {"memory too small", "[pdf]\nmemory_limit = 63\n", 1024, 60, 300, true},
      {"memory too large", "[pdf]\nmemory_limit = 65537\n", 1024, 60, 300, true},
      {"zero switches nothing off", "[pdf]\ncpu_limit = 0\n", 1024, 60, 300, true},
      {"over an hour", "[pdf]\ntime_limit = 3601\n", 1024, 60, 300, true},
      {"with a unit", "[pdf]\nmemory_limit = 512MiB\n", 1024, 60, 300, true},
      {"negative", "[pdf]\ncpu_limit = -5\n", 1024, 60, 300, true},
      {"fraction", "[pdf]\ntime_limit = 1.5\n", 1024, 60, 300, true},
      {"wraps around 64 bits", "[pdf]\nmemory_limit = 18446744073709551616\n", 1024, 60, 300, true},
      {"empty", "[pdf]\ntime_limit =\n", 1024, 60, 300, true},
      {"load wait", "[pdf]\nload_wait = 2\n", 1024, 60, 300, false, 2},
      {"no load wait", "[pdf]\nload_wait = 0\n", 1024, 60, 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRead read = read_settings(c.ini);
    EXPECT_EQ(read.settings.engine.memory_limit_mib, c.memory_mib);
    EXPECT_EQ(read.settings.engine.cpu_limit.count(), c.cpu_s);
    EXPECT_EQ(read.settings.engine.time_limit.count(), c.time_s);
    EXPECT_EQ(read.settings.engine.load_wait.count(), c.load_wait_s);
    // A refused value is reported exactly once, and an accepted one leaves the list empty.
    EXPECT_EQ(read.problems.size(), c.problem ? 1u : 0u);
  }
}

// How long the window keeps its browser without a page: seconds within the bounds' range.
TEST(PdfSettingsTest, BrowserIdle) {
  struct Case {
    const char* name;
    std::string ini;
    long idle_s;
    bool problem;
  };
  // Zero is refused and does not mean closing the browser at once or keeping it for good; the
  // built-in 300 stays, as it does for 3601, one second past the limit.
  const Case cases[] = {
      {"default", "", 300, false},
      {"a minute", "[pdf]\nbrowser_idle = 60\n", 60, false},
      {"zero", "[pdf]\nbrowser_idle = 0\n", 300, true},
      {"over an hour", "[pdf]\nbrowser_idle = 3601\n", 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRead read = read_settings(c.ini);
    EXPECT_EQ(read.settings.engine.browser_idle.count(), c.idle_s);
    EXPECT_EQ(read.problems.size(), c.problem ? 1u : 0u);
  }
}

// The network bounds: each within its own range, its unit in the problem.
TEST(PdfSettingsTest, NetworkBounds) {
  struct Case {
    const char* name;
    std::string ini;
    NetworkBounds expected;
    const char* problem;  // empty for none
  };
  // Each of the five fields compared below is set to one end of its range, the upper for the
  // connect time and the bytes, the lower for the others, to show that both ends are accepted.
  NetworkBounds all;
  all.connect_timeout = std::chrono::seconds(600);
  all.idle_timeout = std::chrono::seconds(1);
  all.max_received_mib = 65536;
  all.max_requests = 10;
  all.max_connections = 4;
  // Rows with a refused value expect a default NetworkBounds, so a changed built-in value needs no
  // change here. The ranges in the messages are literal and must follow the parser's. 64x is
  // refused as a whole, not read as 64.
  const Case cases[] = {
      {"defaults", "", NetworkBounds{}, ""},
      {"each at an end of its range",
       "[network]\nconnect_timeout = 600\nidle_timeout = 1\nmax_received = 65536\n"
       "max_requests = 10\nmax_connections = 4\n",
       all, ""},
      {"no connect time", "[network]\nconnect_timeout = 0\n", NetworkBounds{},
       "的值不是 1 到 600 之间的整数（秒）"},
      {"more than the bytes' range", "[network]\nmax_received = 65537\n", NetworkBounds{},
       "的值不是 1 到 65536 之间的整数（MiB）"},
      {"too few requests", "[network]\nmax_requests = 9\n", NetworkBounds{},
       "的值不是 10 到 1000000 之间的整数"},
      {"connections with a unit", "[network]\nmax_connections = 64x\n", NetworkBounds{},
       "的值不是 4 到 1024 之间的整数"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRead read = read_settings(c.ini);
    const NetworkBounds& got = read.settings.network;
    EXPECT_EQ(got.connect_timeout, c.expected.connect_timeout);
    EXPECT_EQ(got.idle_timeout, c.expected.idle_timeout);
    EXPECT_EQ(got.max_received_mib, c.expected.max_received_mib);
    EXPECT_EQ(got.max_requests, c.expected.max_requests);
    EXPECT_EQ(got.max_connections, c.expected.max_connections);
    if (*c.problem == '\0') {
      EXPECT_TRUE(read.problems.empty());
    } else {
      // Stops this test when the count is wrong, since the next line reads the first problem.
      ASSERT_EQ(read.problems.size(), 1u);
      // Rows hold only the part that differs; the ending they share is added here, and the whole
      // text has to match.
      EXPECT_EQ(read.problems[0].what, std::string(c.problem) + "，改用内置值。");
    }
  }
}

// The switches of the archive: the source line and the batch's extras are off unless asked.
TEST(PdfSettingsTest, ArchiveSwitches) {
  struct Case {
    const char* name;
    std::string ini;
    bool source_line, skip_saved, book;
    std::size_t problems;
  };
  const Case cases[] = {
      {"defaults", "", false, false, false, 0},
      {"all changed", "[pdf]\nsource_line = on\n[batch]\nskip_saved = on\nbook = YES\n", true, true,
       true, 0},
      {"unknown words keep the defaults",
       "[pdf]\nsource_line = later\n[batch]\nskip_saved = maybe\nbook = 2\n", false, false, false,
       3},
      {"keys of another section", "[pdf]\nskip_saved = on\n[batch]\nsource_line = on\n", false,
       false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRead read = read_settings(c.ini);
    EXPECT_EQ(read.settings.pdf.source_line, c.source_line);
    EXPECT_EQ(read.settings.batch.skip_saved, c.skip_saved);
    EXPECT_EQ(read.settings.batch.book, c.book);
    EXPECT_EQ(read.problems.size(), c.problems);
  }
}

}  // namespace

// The engine: a wrong value is a problem named like any other, and leaves the default.
TEST(PdfSettingsTest, EngineValues) {
  struct Case {
    const char* name;
    std::string value;
    EngineChoice engine;
    bool problem;
  };
  // An empty value ends with the same engine as auto, but it is reported, while auto is not.
  const Case cases[] = {
      {"auto", "auto", EngineChoice::automatic, false},
      {"wkhtmltopdf", "wkhtmltopdf", EngineChoice::wkhtmltopdf, false},
      {"chromium", "chromium", EngineChoice::chromium, false},
      {"another browser", "firefox", EngineChoice::automatic, true},
      {"empty", "", EngineChoice::automatic, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine key is on the second line of this text, which is the line number the message
    // below must give.
    const SettingsRead read = read_settings("[pdf]\nengine = " + c.value + "\n");
    EXPECT_EQ(read.settings.engine.choice, c.engine);
    // Has to stop the test on a wrong count, because the message is built from the first problem.
    ASSERT_EQ(read.problems.size(), c.problem ? 1u : 0u);
    if (c.problem) {
      EXPECT_EQ(
          settings_problem_line("varrowen.ini", read.problems[0]),
          "设置文件 varrowen.ini 第 2 行：[pdf] engine 的值不是 auto、wkhtmltopdf 或 chromium，"
          "改用内置值。");
    }
  }
}

}  // namespace varrowen
