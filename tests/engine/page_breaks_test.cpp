// Page breaks as a reader's: a block longer than a page breaks where it stands, one shorter is
// kept whole unless moving it would leave over a quarter of a page blank, and a heading stays
// with what follows it.
#include <gtest/gtest.h>

#include <string>

#include "engine/both_engines.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/temp_dir.h"
#include "support/verbose_attempts.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Space taken on the page before the block, in CSS pixels (the printed area of A4 is some
// 1045 px high under Chromium).
std::string filler(int pixels) {
  return "<div style=\"height:" + std::to_string(pixels) + "px\">Filler</div>";
}

// A code block of `lines` lines, the first "<name>First" and the last "<name>Last".
std::string code(const std::string& name, int lines) {
  std::string text = "<pre>" + name + "First\n";
  for (int i = 2; i < lines; ++i)
    text += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return text + name + "Last</pre>";
}

std::string table(const std::string& name, int rows) {
  std::string text = "<table><tr><td>" + name + "First</td></tr>";
  for (int i = 2; i < rows; ++i) text += "<tr><td>row " + std::to_string(i) + "</td></tr>";
  return text + "<tr><td>" + name + "Last</td></tr></table>";
}

// The page (from 1) whose text holds `word`; 0 when none does.
int page_of(const fs::path& pdf, const std::string& word, int pages) {
  for (int page = 1; page <= pages; ++page)
    if (without_blanks(pdf_page_text(pdf, page)).find(word) != std::string::npos) return page;
  return 0;
}

class PageBreaksTest : public BothEnginesTest {};

INSTANTIATE_TEST_SUITE_P(BothEngines, PageBreaksTest,
                         ::testing::Values(Engine::wkhtmltopdf, Engine::chromium), engine_name);

TEST_P(PageBreaksTest, BreaksAsAReaderWould) {
  struct Case {
    const char* name;
    std::string body;
    const char* first;  // in the PDF's text
    const char* last;
    // Both on one page; else `first` on the first page, right after what stands before it.
    bool whole;
    // wkhtmltopdf moves every block marked whole, whatever it leaves blank.
    bool chromium_only = false;
  };
  // A block that would straddle the first page's end under Chromium.
  const Case cases[] = {
      {"a code block longer than a page starts where it stands",
       filler(300) + code("LongCode", 150), "LongCodeFirst", "LongCodeLast", false},
      {"a code block shorter than a page is not split", filler(800) + code("ShortCode", 40),
       "ShortCodeFirst", "ShortCodeLast", true},
      {"one shorter than a page that would leave over a quarter blank starts where it stands",
       filler(400) + code("MidCode", 45), "MidCodeFirst", "MidCodeLast", false, true},
      {"a table longer than a page starts where it stands", filler(300) + table("LongTable", 120),
       "LongTableFirst", "LongTableLast", false},
      {"a short table is not split", filler(800) + table("ShortTable", 20), "ShortTableFirst",
       "ShortTableLast", true},
      {"a heading stays with what follows",
       filler(990) + "<h2>HeadingText</h2><p>FollowingText</p>", "HeadingText", "FollowingText",
       true},
  };
  PageEngines engines(settings_, {});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.chromium_only && GetParam() != Engine::chromium) continue;
    const std::string path = "/page" + std::to_string(++n);
    FixtureReply reply;
    reply.body = "<html><head><meta charset=\"utf-8\"><title>分页</title></head><body>" + c.body +
                 "</body></html>";
    site_.serve(path, reply);
    const std::string file = "page" + std::to_string(n) + ".pdf";
    ASSERT_TRUE(convert_page(engines, site_.base_url() + path, out_.path(), file, "Page"));
    const fs::path pdf = out_.path() / file;
    const int pages = pdf_pages(pdf);
    const int first = page_of(pdf, c.first, pages);
    const int last = page_of(pdf, c.last, pages);
    ASSERT_GT(first, 0);
    if (c.whole) {
      EXPECT_EQ(last, first);
    } else {
      EXPECT_EQ(first, 1);
      EXPECT_GT(last, 1);
    }
  }
}

}  // namespace

}  // namespace varrowen
