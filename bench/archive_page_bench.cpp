// The archive page at 10,000 saved pages: writing it (time, size), what its rewrite adds to the
// end of a run in a folder of 10,000 indexed pages (the index's listing, then the write), and in
// headless Chromium the
// time from opening it to its load event and to the first result of a filter typed then, and
// the longest the page's main thread is busy while a word is typed a key at a time. With a
// folder as argument, also a screenshot of the page with a few pages in it (archive-shot.png
// there), unfiltered and filtered.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_find.h"
#include "archive_page/archive_page.h"
#include "bench_support.h"
#include "commands/archive_page_update.h"
#include "core/program_files.h"
#include "core/source_note.h"
#include "engine/page_engines.h"
#include "fixture_archive.h"
#include "support/files.h"
#include "support/page_in_browser.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Titles as a batch of a few keywords makes them, Chinese, English and mixed.
std::vector<ArchiveEntry> archive_of(int count) {
  static const char* const kTitles[] = {
      "Nginx rewrite 规则详解与常见坑",       "Linux 内核调度器 CFS 源码分析",
      "那篇讲调度器的文章：从 O(1) 到 EEVDF", "C++ 模板元编程入门",
      "Understanding Rust lifetimes",         "ctf writeup：一道格式化字符串题",
      "Python 爬虫实战（三）：登录与验证码",  "MySQL 索引为什么用 B+ 树",
  };
  static const char* const kSites[] = {"blog.csdn.net", "www.cnblogs.com", "zhuanlan.zhihu.com",
                                       "juejin.cn"};
  const auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
  std::vector<ArchiveEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string title = std::string(kTitles[i % 8]) + " " + std::to_string(i);
    const std::string site = kSites[i % 4];
    entries.push_back({title,
                       site,
                       "https://" + site + "/article/details/" + std::to_string(i),
                       start + std::chrono::minutes(i * 37),
                       {title + ".pdf", title + ".md", title + ".html"}});
  }
  return entries;
}

std::string file_url(const fs::path& file) {
  return "file://" + file.string();
}

// In the page: when WORD was typed, and when the list it filtered was next painted, in ms since
// the page was opened.
constexpr const char* kTypeAndWait =
    "new Promise(done => { const box = document.getElementById('filter');"
    " const count = document.getElementById('count');"
    " new MutationObserver(() => requestAnimationFrame(() => setTimeout(() =>"
    " done({typed: typed, result: performance.now(),"
    " shown: document.querySelectorAll('#pages li:not([hidden])').length}), 0)))"
    ".observe(count, {childList: true, characterData: true, subtree: true});"
    " box.focus(); const typed = performance.now(); box.value = WORD;"
    " box.dispatchEvent(new Event('input')); })";

void time_in_browser(const fs::path& browser, const fs::path& page) {
  const auto deadline = PageInBrowser::Clock::now() + 120s;
  const auto opened = bench::Clock::now();
  PageInBrowser tab(browser, file_url(page), deadline);
  const double to_load = bench::seconds_since(opened) * 1000;
  const auto timing = tab.evaluate(
      "({load: performance.timing.loadEventEnd - performance.timing.navigationStart,"
      " dcl: performance.timing.domContentLoadedEventEnd - performance.timing.navigationStart})",
      deadline);
  std::string expression = kTypeAndWait;
  expression.replace(expression.find("WORD"), 4, "'调度器'");
  const auto first = tab.evaluate(expression, deadline);
  std::printf(
      "  in Chromium: DOMContentLoaded %.0f ms, load %.0f ms after navigation (%.0f ms from "
      "the browser's start)\n",
      timing["dcl"].get<double>(), timing["load"].get<double>(), to_load);
  std::printf(
      "  first filter result painted: %.0f ms after typing (60 ms of it the pause the filter waits "
      "for), %.0f ms after navigation; %d rows shown\n",
      first["result"].get<double>() - first["typed"].get<double>(), first["result"].get<double>(),
      first["shown"].get<int>());

  // A word typed a key at a time, 150 ms apart (past the pause, so each key makes a pass), then
  // cleared (all rows shown again): the longest the page's main thread kept a 10 ms ticker waiting
  // meanwhile (a stall is one of more than 50 ms, which a typist would feel).
  const auto typing = tab.evaluate(
      "new Promise(done => { let last = performance.now(), longest = 0;"
      " const ticker = setInterval(() => { const now = performance.now();"
      " longest = Math.max(longest, now - last); last = now; }, 10);"
      " const box = document.getElementById('filter'); box.value = ''; let at = 0;"
      " const word = 'nginx rewrite'; const start = performance.now();"
      " const key = () => { if (at < word.length) { box.value += word[at++];"
      " box.dispatchEvent(new Event('input')); setTimeout(key, 150); return; }"
      " box.value = ''; box.dispatchEvent(new Event('input'));"
      " setTimeout(() => { clearInterval(ticker); done({longest: longest,"
      " ms: performance.now() - start}); }, 400); };"
      " key(); })",
      deadline);
  std::printf(
      "  typing \"nginx rewrite\" a key every 150 ms (a pass after each), then clearing it: the "
      "main thread busy "
      "at most %.0f ms at a time (a 10 ms ticker's longest wait, over %.0f ms)\n",
      typing["longest"].get<double>(), typing["ms"].get<double>());
}

// A folder of `count` saved pages (Markdown, a paragraph each) and their index, as runs that
// saved them leave it; then what the end of a run spends on the archive page there.
void time_run_end(int count) {
  TempDir folder;
  const std::vector<ArchiveEntry> entries = archive_of(count);
  for (const ArchiveEntry& entry : entries) {
    FixturePage page;
    page.stem = entry.files.front().stem().string();
    page.title = entry.title;
    page.url = entry.source;
    page.saved = saved_timestamp(entry.saved);
    page.text = "这一页的正文，第 " + page.stem + " 篇：a paragraph of its own text.";
    write_fixture_page(folder.path(), page);
  }
  rebuild_archive_index(folder.path(), nullptr);
  std::vector<double> listing;
  std::vector<double> whole;
  std::size_t listed = 0;
  for (int run = 0; run < 5; ++run) {
    auto start = bench::Clock::now();
    listed = archive_pages_newest_first(folder.path(), nullptr).size();
    listing.push_back(bench::seconds_since(start) * 1000);
    start = bench::Clock::now();
    update_archive_page(folder.path(), [](const std::string& line) { std::puts(line.c_str()); });
    whole.push_back(bench::seconds_since(start) * 1000);
  }
  std::printf(
      "a run's end in a folder of %zu indexed pages: the archive page made anew in %.1f ms "
      "(median of 5), of which the index's listing (folder checked, files looked for) %.1f ms\n",
      listed, bench::figures_of(whole).median, bench::figures_of(listing).median);
}

void screenshot(const fs::path& browser, const fs::path& out_dir) {
  TempDir folder;
  std::vector<ArchiveEntry> entries = archive_of(6);
  write_archive_page(folder.path(), entries);
  const auto deadline = PageInBrowser::Clock::now() + 60s;
  PageInBrowser tab(browser, file_url(folder.path() / kArchivePageName), deadline);
  write_file(out_dir / "archive-shot.png", tab.screenshot_png(900, 420, deadline));
  std::string expression = kTypeAndWait;
  expression.replace(expression.find("WORD"), 4, "'csdn'");
  tab.evaluate(expression, deadline);
  write_file(out_dir / "archive-shot-filtered.png", tab.screenshot_png(900, 420, deadline));
  std::printf("  screenshots: %s, %s\n", (out_dir / "archive-shot.png").c_str(),
              (out_dir / "archive-shot-filtered.png").c_str());
}

}  // namespace

}  // namespace varrowen

int main(int argc, char** argv) {
  using namespace varrowen;
  constexpr int kPages = 10000;
  const std::vector<ArchiveEntry> entries = archive_of(kPages);
  TempDir folder;
  std::vector<double> samples;
  for (int run = 0; run < 5; ++run) {
    const auto start = bench::Clock::now();
    write_archive_page(folder.path(), entries);
    samples.push_back(bench::seconds_since(start) * 1000);
  }
  const fs::path page = folder.path() / kArchivePageName;
  std::printf("archive page of %d pages: written in %.1f ms (median of 5, synced), %.2f MB\n",
              kPages, bench::figures_of(samples).median,
              static_cast<double>(fs::file_size(page)) / 1e6);

  time_run_end(kPages);

  const auto browser = find_browser(folder.path() / "none");
  if (!browser) {
    std::printf("  no chromium on the PATH: nothing timed in a browser\n");
    return 0;
  }
  time_in_browser(*browser, page);
  if (argc > 1) screenshot(*browser, argv[1]);
  return 0;
}
