// What a page says of its author, date and site, read by Chromium as it saves the page, is in
// every format: the Markdown's front matter, the HTML's meta tags, the PDF's document
// information and the EPUB chapter's byline (its authors the book's contributors).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/page_engines.h"
#include "formats/epub_book.h"
#include "formats/pandoc.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An empty optional means the field must be missing from the saved files altogether, not present
// with an empty value.
struct Case {
  const char* name;
  std::string head;  // what the page says of itself
  std::string body;
  std::optional<std::string> author, published, site_name;
};

// `head` and `body` go in unescaped, so a case can supply whole tags. The closing paragraph gives
// even a case with an empty `body` some text to print.
std::string page_html(const Case& c) {
  return "<html><head><meta charset=\"utf-8\"><title>元数据</title>" + c.head + "</head><body>" +
         c.body + "<p>MetadataPageText</p></body></html>";
}

TEST(PageMetadataTest, EveryFormatCarriesWhatThePageSaysOfItself) {
  if (!find_pandoc()) GTEST_SKIP() << "pandoc is not installed (scripts/setup.sh installs it)";
  // The expected values encode the reading rules. "  Ana\n   García " becomes "Ana García": the
  // ends are trimmed and the inner run becomes one space. Several JSON-LD authors are joined with
  // ", ", and the article's publisher is taken over the WebSite's name. An address is not accepted
  // as an author, and two `time` elements outside an `article` give no date.
  const Case cases[] = {
      {"meta tags, white space and all",
       "<meta name=\"author\" content=\"  Ana\n   García \">"
       "<meta property=\"article:published_time\" content=\"2017-12-07T10:00:00-03:00\">"
       "<meta property=\"og:site_name\" content=\"LA NACION\">",
       "", "Ana García", "2017-12-07T10:00:00-03:00", "LA NACION"},
      {"JSON-LD in a graph, before a profile address",
       "<meta property=\"article:author\" content=\"https://social.example/someone\">"
       "<script type=\"application/ld+json\">{\"@context\": \"https://schema.org\", \"@graph\": "
       "[{\"@type\": \"WebSite\", \"name\": \"Site\"}, {\"@type\": \"NewsArticle\", \"author\": "
       "[{\"@type\": \"Person\", \"name\": \"张三\"}, {\"name\": \"李四\"}], \"datePublished\": "
       "\"2024-01-02\", \"publisher\": {\"@type\": \"Organization\", \"name\": \"示例网\"}}]}"
       "</script>",
       "", "张三, 李四", "2024-01-02", "示例网"},
      {"an article's time, an author that is an address",
       "<meta property=\"article:author\" content=\"https://social.example/someone\">",
       "<article><time datetime=\"2023-05-06\">6 May</time></article>", std::nullopt, "2023-05-06",
       std::nullopt},
      {"nothing said", "",
       "<time datetime=\"2020-01-01\">a</time><time datetime=\"2021-01-01\">b"
       "</time>",
       std::nullopt, std::nullopt, std::nullopt},
  };
  // These folders and the TMPDIR override are declared before the engines, so they outlast them:
  // locals are destroyed in reverse order.
  const TempDir tmp, out, search;
  const EnvOverride tmpdir("TMPDIR", tmp.path().string());
  FixtureServer site(FixtureServer::Scheme::http);
  EngineSetup settings;
  settings.search_dir = search.path();
  settings.engine.choice = EngineChoice::chromium;
  settings.engine.time_limit = 120s;
  settings.formats = {true, true, true, false};
  // One set of engines serves every case. The site is plain http, so no certificate authority is
  // passed.
  PageEngines engines(settings, {});
  std::vector<CapturedPage> chapters;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbered stems (page1, page2, ...) give each case its own address and output files.
    const std::string stem = "page" + std::to_string(++n);
    FixtureReply reply;
    reply.body = page_html(c);
    site.serve("/" + stem, reply);
    CapturedPage kept;
    // The capture is ended before the assertion below, which may return early and uses the
    // captured text as its message.
    testing::internal::CaptureStderr();
    const bool saved = convert_page(engines, site.base_url() + "/" + stem, out.path(),
                                    stem + ".pdf", "元数据", &kept);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << said;
    chapters.push_back(kept);

    const std::string markdown = file_bytes(out.path() / (stem + ".md"));
    // Searching from index 3 steps over the opening "---" to find the closing one. The + 1 keeps
    // the line feed of the last field: "---\na: 1\n---\n" matches at 8 and yields "---\na: 1\n".
    // With no closing line, npos + 1 wraps to 0 and `front` is empty.
    const std::string front = markdown.substr(0, markdown.find("\n---\n", 3) + 1);
    const std::string html = file_bytes(out.path() / (stem + ".html"));
    // Cut before the body, so that the page's own text cannot match a meta tag.
    const std::string head = html.substr(0, html.find("<body"));
    const auto info = pdf_info(out.path() / (stem + ".pdf"));
    struct Field {
      const char* yaml;
      const char* meta;
      const std::optional<std::string>& value;
    };
    const Field fields[] = {{"author", "name=\"author\"", c.author},
                            {"published", "property=\"article:published_time\"", c.published},
                            {"site_name", "property=\"og:site_name\"", c.site_name}};
    for (const Field& field : fields) {
      SCOPED_TRACE(field.yaml);
      // The leading line feed ties the key to the start of a line, so the same word inside a value
      // does not match.
      const std::string key = std::string("\n") + field.yaml + ": ";
      const std::string tag = std::string("<meta ") + field.meta + " content=\"";
      if (field.value) {
        EXPECT_NE(front.find(key + "\"" + *field.value + "\"\n"), std::string::npos) << front;
        EXPECT_NE(head.find(tag + *field.value + "\">"), std::string::npos) << head;
      } else {
        EXPECT_EQ(front.find(key), std::string::npos) << front;
        EXPECT_EQ(head.find(tag), std::string::npos) << head;
      }
    }
    if (c.author) {
      EXPECT_EQ(info.count("Author") ? info.at("Author") : "", *c.author);
    } else {
      // The message is evaluated only when the check fails, that is when the key exists, so `at`
      // cannot throw here.
      EXPECT_EQ(info.count("Author"), 0u) << info.at("Author");
    }
  }

  // The book of these pages: each chapter's byline under its heading, its authors the book's.
  Pandoc pandoc;
  pandoc.program = *find_pandoc();
  const auto written = write_epub(chapters, "元数据", out.path(), "book.epub", pandoc);
  ASSERT_TRUE(written.written) << written.problem;
  const fs::path book = out.path() / "book.epub";
  // Without wrapping, a long byline stays on one line and can be found as one string.
  const std::string text = command_output(
      {pandoc.program.string(), "--from=epub", "--to=plain", "--wrap=none", book.string()});
  // Missing parts leave no separator behind: the page with only a date must have it alone on its
  // line.
  for (const char* byline : {"Ana García · 2017-12-07T10:00:00-03:00 · LA NACION",
                             "张三, 李四 · 2024-01-02 · 示例网", "\n2023-05-06\n"})
    EXPECT_NE(text.find(byline), std::string::npos) << byline << "\n" << text;
  const std::string package = command_output({"/usr/bin/unzip", "-p", book.string(), "*.opf"});
  for (const char* name : {">Ana García</dc:contributor>", ">张三, 李四</dc:contributor>"})
    EXPECT_NE(package.find(name), std::string::npos) << name << "\n" << package;
}

}  // namespace

}  // namespace varrowen
