#include "archive_page/archive_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "archive_page/file_link.h"
#include "core/program_files.h"
#include "core/source_note.h"
#include "engine/page_engines.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/html_document.h"
#include "support/page_in_browser.h"
#include "support/temp_dir.h"
#include "support/traced_child.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::chrono::system_clock::time_point kDay{
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 16}};

ArchiveEntry entry(std::string title, std::string site, std::chrono::hours after_day,
                   std::vector<fs::path> files) {
  return {std::move(title), site, "https://" + site + "/article/1", kDay + after_day,
          std::move(files)};
}

// Titles and file names as hostile as a page can make them: each shows as its own text, and
// each link leads to its own file, whatever it holds.
TEST(ArchivePageTest, HostileTitlesAndNamesStayTextAndLinksStayTheirFiles) {
  struct Case {
    const char* name;
    std::string title;
    std::string file;
    std::string shown_title;  // as the parsed page reads it
  };
  const std::vector<Case> cases = {
      {"script", "<script>alert(1)</script>", "<script>alert(1)</script>.pdf",
       "<script>alert(1)</script>"},
      {"quotes and ampersand", "\"a\" & 'b' <img src=x onerror=alert(1)>",
       "\"a\" & 'b' <img src=x onerror=alert(1)>.pdf", "\"a\" & 'b' <img src=x onerror=alert(1)>"},
      {"chinese and spaces", "Linux 内核 调度器", "Linux 内核 调度器.md", "Linux 内核 调度器"},
      {"hash, query, percent", "50% off? #1", "50% off? #1.html", "50% off? #1"},
      {"colon as a scheme", "javascript:alert(1)", "javascript:alert(1).pdf",
       "javascript:alert(1)"},
      {"bidi controls", "abc\u202Egpj.exe\u2066x\u2069", "abc\u202Egpj.exe.pdf", "abcgpj.exex"},
      {"control characters and bad bytes", "a\nb\tc\x01\xFF", "a b.epub", "a b c \uFFFD"},
  };
  std::vector<ArchiveEntry> entries;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Newest first is the table's order.
    entries.push_back(entry(cases[i].title, "blog.csdn.net",
                            std::chrono::hours(static_cast<int>(cases.size() - i)),
                            {cases[i].file, "sub folder/" + cases[i].file}));
  }
  const HtmlDocument page(archive_page_html(entries));
  const auto titles = page.select("//div[@id='pages']/ul/li/*[@class='title']");
  const auto hrefs = page.select("//div[@id='pages']/ul/li/span[@class='files']/a/@href");
  ASSERT_EQ(titles.size(), cases.size());
  ASSERT_EQ(hrefs.size(), 2 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(titles[i], c.shown_title);
    EXPECT_EQ(decoded_link(hrefs[2 * i]), c.file);
    EXPECT_EQ(decoded_link(hrefs[2 * i + 1]), "sub folder/" + c.file);
    // Nothing a link holds reads as a scheme, a query or a fragment.
    EXPECT_EQ(hrefs[2 * i].find_first_of(":?#\"' "), std::string::npos) << hrefs[2 * i];
  }
  // The page's own script and nothing else; no element, attribute or handler from a title.
  EXPECT_EQ(page.select("//script").size(), 1u);
  EXPECT_TRUE(page.select("//img | //@onerror").empty());
  EXPECT_EQ(page.select("//a[@href='javascript:alert(1).pdf']").size(), 0u);
  EXPECT_EQ(relative_file_link("中文.pdf"), "%E4%B8%AD%E6%96%87.pdf");
}

TEST(ArchivePageTest, ListsNewestFirstWithSiteDateAndEveryFile) {
  ArchiveEntry untrusted = entry("javascript", "evil", 2h, {});
  untrusted.source = "javascript:alert(1)";
  const std::vector<ArchiveEntry> entries = {
      entry("older", "a.example", 1h, {"older.pdf"}),
      entry("newest", "b.example", 30h, {"newest.pdf", "newest.md", "newest.html", "book.epub"}),
      untrusted,
      entry("middle", "c.example", 5h, {"middle.pdf"}),
  };
  const HtmlDocument page(archive_page_html(entries));
  EXPECT_EQ(page.select("//li/*[@class='title']"),
            (std::vector<std::string>{"newest", "middle", "javascript", "older"}));
  EXPECT_EQ(page.select("//li[1]/span[@class='files']/a"),
            (std::vector<std::string>{"PDF", "Markdown", "HTML", "EPUB"}));
  EXPECT_EQ(page.select("//li[1]/a[@class='title']/@href"), std::vector<std::string>{"newest.pdf"});
  EXPECT_EQ(page.select("//li[1]/a[@class='site']/@href"),
            std::vector<std::string>{"https://b.example/article/1"});
  // A source that is no web address is shown, never linked.
  EXPECT_EQ(page.select("//li[3]/*[@class='site']/@href").size(), 0u);
  EXPECT_EQ(page.select("//li[3]/span[@class='title']"), std::vector<std::string>{"javascript"});
  const auto dates = page.select("//li/time/@datetime");
  ASSERT_EQ(dates.size(), 4u);
  EXPECT_EQ(dates[0], saved_timestamp(kDay + 30h));
  EXPECT_EQ(page.select("//p[@id='count']"), std::vector<std::string>{"共【4】个网页"});
}

// The rows the browser shows, by title.
const char* const kShownTitles =
    "Array.from(document.querySelectorAll('#pages li'))"
    ".filter(li => li.offsetParent !== null).map(li => li.children[0].textContent)";

const char* const kShownLists = "document.querySelectorAll('#pages ul:not([hidden])').length";

// Resolves once the count says the filter has run for what was typed (only a guard against
// hanging: after 20 s, with what the count then says).
std::string count_after_filter() {
  return "new Promise(done => { const count = document.getElementById('count');"
         " if (count.textContent.startsWith('找到')) return done(count.textContent);"
         " new MutationObserver(() => done(count.textContent))"
         ".observe(count, {childList: true, characterData: true, subtree: true});"
         " setTimeout(() => done(count.textContent), 20000); })";
}

// The page opened from its file in the real browser, under its own content security policy:
// typing narrows the list by title and by site, full-width and upper case alike.
TEST(ArchivePageTest, TypingInTheFilterNarrowsTheListInTheBrowser) {
  const std::string kHostileName = "50% off? #1 \"q\" 'x' 中文.pdf";
  TempDir folder;
  const auto browser = find_browser(folder.path() / "none");
  ASSERT_TRUE(browser) << "chromium must be on the PATH";
  std::vector<ArchiveEntry> entries = {
      entry("Nginx rewrite 规则详解", "blog.csdn.net", 1h, {"a.pdf"}),
      entry("那篇讲调度器的文章", "www.cnblogs.com", 2h, {"b.pdf"}),
      entry("C++ 模板元编程", "blog.csdn.net", 3h, {"c.pdf"}),
      entry("<b>粗体</b> & co", "zhihu.com", 4h, {kHostileName}),
  };
  // Older pages enough to fill the page's lists of rows beyond the first, which the filter
  // hides whole.
  for (int i = 0; i < 250; ++i)
    entries.push_back(entry("旧文 " + std::to_string(i), "old.example", -1h, {"old.pdf"}));
  write_archive_page(folder.path(), entries);
  struct Case {
    const char* name;
    std::string typed;
    std::vector<std::string> shown;
    std::string count;
  };
  const std::vector<Case> cases = {
      {"a chinese fragment of a title",
       "调度",
       {"那篇讲调度器的文章"},
       "找到【1】个，共【254】个网页"},
      {"a site", "cnblogs", {"那篇讲调度器的文章"}, "找到【1】个，共【254】个网页"},
      {"upper case and two words",
       "NGINX 规则",
       {"Nginx rewrite 规则详解"},
       "找到【1】个，共【254】个网页"},
      {"full-width forms", "Ｃ＋＋", {"C++ 模板元编程"}, "找到【1】个，共【254】个网页"},
      {"a site several share",
       "csdn",
       {"C++ 模板元编程", "Nginx rewrite 规则详解"},
       "找到【2】个，共【254】个网页"},
      {"markup in a title is text", "<b>", {"<b>粗体</b> & co"}, "找到【1】个，共【254】个网页"},
      {"nothing matches", "没有这个词", {}, "找到【0】个，共【254】个网页"},
  };
  const auto deadline = PageInBrowser::Clock::now() + 60s;
  PageInBrowser page(*browser, "file://" + (folder.path() / kArchivePageName).string(), deadline);
  // The policy lets the page's own script and style in, and nothing is refused.
  page.evaluate("document.readyState", deadline);
  ASSERT_EQ(page.console().find("Content Security Policy"), std::string::npos) << page.console();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.evaluate(
        "{ const box = document.getElementById('filter'); box.value = ''; box.focus();"
        "document.getElementById('count').textContent = ''; }",
        deadline);
    page.type(c.typed, deadline);
    EXPECT_EQ(page.evaluate(count_after_filter(), deadline), c.count);
    EXPECT_EQ(page.evaluate(kShownTitles, deadline), c.shown);
    EXPECT_EQ(page.evaluate(kShownLists, deadline), c.shown.empty() ? 0 : 1);
  }
  // The browser takes a link for the very file it names.
  EXPECT_EQ(page.evaluate("decodeURIComponent(new URL(document.querySelector('#pages a.title')"
                          ".href).pathname)",
                          deadline),
            (folder.path() / kHostileName).string());
  // The box emptied shows every page again.
  page.evaluate(
      "{ const box = document.getElementById('filter'); box.value = '';"
      "box.dispatchEvent(new Event('input')); }",
      deadline);
  EXPECT_EQ(page.evaluate("new Promise(done => setTimeout(() => done(" + std::string(kShownTitles) +
                              ".length), 300))",
                          deadline),
            254);
  EXPECT_EQ(page.evaluate(kShownLists, deadline), 3);
}

// A rewrite that meets a full disk leaves the earlier page whole and no part of the new one.
TEST(ArchivePageTest, ARewriteCutShortLeavesTheEarlierPage) {
  if (!kTracingSupported) GTEST_SKIP() << "the child runner traces only on x86-64";
  TempDir folder;
  write_archive_page(folder.path(), {entry("第一次", "a.example", 1h, {"a.pdf"})});
  const fs::path page = folder.path() / kArchivePageName;
  const std::string before = file_bytes(page);
  std::vector<ArchiveEntry> many;
  for (int i = 0; i < 2000; ++i)
    many.push_back(entry("第二次 " + std::to_string(i), "b.example", 2h, {"b.pdf"}));
  const int status = run_traced(
      [&] {
        FileSizeLimit full(before.size() * 2);
        try {
          write_archive_page(folder.path(), many);
        } catch (const std::system_error&) {
          return 0;
        }
        return 1;
      },
      [](const SystemCall&) { return 0; });
  EXPECT_EQ(status, 0) << "the rewrite did not fail";
  EXPECT_EQ(file_bytes(page), before);
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{std::string(kArchivePageName)});

  write_archive_page(folder.path(), many);
  EXPECT_EQ(HtmlDocument(file_bytes(page)).select("//li").size(), many.size());
}

// A saved page of the same name as the archive page is never written over.
TEST(ArchivePageTest, AFileOfItsNameThatIsNoArchivePageIsLeftAsItIs) {
  TempDir folder;
  const fs::path page = folder.path() / kArchivePageName;
  write_file(page, "<!DOCTYPE html><title>已转存的网页</title><p>a saved article</p>");
  EXPECT_THROW(write_archive_page(folder.path(), {entry("a", "a.example", 1h, {"a.pdf"})}),
               std::runtime_error);
  EXPECT_EQ(file_bytes(page), "<!DOCTYPE html><title>已转存的网页</title><p>a saved article</p>");
}

}  // namespace

}  // namespace varrowen
