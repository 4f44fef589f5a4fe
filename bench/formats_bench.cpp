// What the formats besides the PDF cost once the page is captured: Markdown (through pandoc)
// and one-file HTML of one article, and an EPUB of 50 articles (time and pandoc's peak
// memory).
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "formats/epub_book.h"
#include "formats/markdown_file.h"
#include "formats/onefile_html.h"
#include "support/temp_dir.h"
#include "text/base64.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr int kPageRuns = 10;
constexpr int kBookArticles = 50;

const std::string kPng = *decode_base64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJg"
    "gg==");

// The benchmarks' article with two images of its own (bytes that differ from page to page).
CapturedPage captured_article(int number) {
  CapturedPage page;
  page.url = "https://blog.example/article/" + std::to_string(number);
  page.title = "第" + std::to_string(number) + "篇 性能测试文章";
  std::string html = bench::article_page(page.title, 12);
  html.insert(html.rfind("</body>"), "<p><img src=\"/a.png\"><img src=\"/b.png\"></p>");
  page.html = html;
  // Bytes after a PNG's end are ignored by readers but make each image distinct.
  page.images = {{"/a.png", kPng + "a" + std::to_string(number)},
                 {"/b.png", kPng + "b" + std::to_string(number)}};
  page.saved = std::chrono::system_clock::now();
  return page;
}

long peak_kib_children() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int run() {
  const auto program = find_pandoc();
  if (!program) {
    std::puts("pandoc is not on the PATH: nothing measured");
    return 0;
  }
  const Pandoc pandoc{*program, std::chrono::seconds(300), {}};
  const CapturedPage page = captured_article(1);
  const TempDir dir;

  std::vector<double> markdown, html;
  for (int i = 0; i < kPageRuns; ++i) {
    auto start = bench::Clock::now();
    if (!write_markdown(page, dir.path(), "page", pandoc).written) return 1;
    markdown.push_back(bench::seconds_since(start));
    start = bench::Clock::now();
    if (!write_onefile_html(page, dir.path(), "page", "body { color: #000; }").written) return 1;
    html.push_back(bench::seconds_since(start));
  }
  std::printf("Markdown of one article (pandoc included): median %.3f s over %d runs\n",
              bench::figures_of(markdown).median, kPageRuns);
  std::printf("one-file HTML of one article: median %.4f s over %d runs\n",
              bench::figures_of(html).median, kPageRuns);

  std::vector<CapturedPage> chapters;
  for (int i = 1; i <= kBookArticles; ++i) chapters.push_back(captured_article(i));
  const auto start = bench::Clock::now();
  const auto book = write_epub(chapters, "性能测试", dir.path(), "book.epub", pandoc);
  if (!book.written) {
    std::printf("EPUB failed: %s\n", book.problem.c_str());
    return 1;
  }
  std::printf(
      "EPUB of %d articles: %.2f s, %llu KiB; peak memory of the largest pandoc run %ld "
      "MiB\n",
      kBookArticles, bench::seconds_since(start),
      static_cast<unsigned long long>(fs::file_size(dir.path() / "book.epub") / 1024),
      peak_kib_children() / 1024);
  return 0;
}

}  // namespace varrowen

int main() {
  return varrowen::run();
}
