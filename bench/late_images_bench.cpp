// What the step that brings in late images costs a page: the clean-article fixture, and a long
// page with a lazily loaded image at its end, each printed with the step and without it in
// turns, by one warm Chromium and by wkhtmltopdf. It prints figures; it judges nothing.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/chromium_browser.h"
#include "engine/chromium_engine.h"
#include "engine/converter_style.h"
#include "engine/page_engines.h"
#include "engine/wkhtmltopdf_engine.h"
#include "saver/converter.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace bench;

namespace {

// Rounds per page and engine. Each round adds one figure to both sides of a Pair, so with the
// untimed-in-report first print a page is printed 21 times by each engine.
constexpr int kRuns = 10;

// The page of the tests: 120 paragraphs, then an image an IntersectionObserver swaps in.
std::string lazy_page() {
  std::string page = "<html><head><meta charset=\"utf-8\"><title>图片</title></head><body>";
  for (int i = 1; i <= 120; ++i) page += "<p>第 " + std::to_string(i) + " 段。</p>";
  // The placeholder is an inline GIF, so /img/late.png is asked for only once the observer reports
  // the image as intersecting. The script stands after the image because querySelectorAll finds
  // only elements already parsed.
  return page +
         "<img class=\"lazy\" data-src=\"/img/late.png\" src=\"data:image/gif;base64,"
         "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\">"
         "<script>var seen = new IntersectionObserver(function (entries) {"
         " entries.forEach(function (e) { if (!e.isIntersecting) return;"
         " e.target.src = e.target.getAttribute('data-src'); seen.unobserve(e.target); }); });"
         " document.querySelectorAll('img.lazy').forEach(function (i) { seen.observe(i); });"
         "</script></body></html>";
}

void serve(FixtureServer& site, const std::string& path, std::string body,
           const char* content_type) {
  FixtureReply reply;
  reply.body = std::move(body);
  reply.content_type = content_type;
  site.serve(path, reply);
}

// Seconds per print; entries with the same index come from the same round.
struct Pair {
  std::vector<double> with;
  std::vector<double> without;
};

// The last figure is the difference of the two medians, positive when the step costs time: 1.250 s
// with and 1.200 s without gives +50 ms.
void report(const char* engine, const char* page, const Pair& pair) {
  const Figures with = figures_of(pair.with), without = figures_of(pair.without);
  std::printf("%-11s %-16s without %.3f s, with %.3f s (medians of %d): %+.0f ms a page\n", engine,
              page, without.median, with.median, kRuns, (with.median - without.median) * 1000);
}

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  // Plain HTTP, so neither engine has to be given a certificate authority for the loopback site.
  FixtureServer site(FixtureServer::Scheme::http);
  const fs::path fixtures = VARROWEN_PDF_FIXTURES;
  serve(site, "/pdf/current_article.html", file_bytes(fixtures / "current_article.html"),
        "text/html; charset=utf-8");
  serve(site, "/pdf/wide.png", file_bytes(fixtures / "wide.png"), "image/png");
  serve(site, "/lazy.html", lazy_page(), "text/html; charset=utf-8");
  // This path must stay equal to the data-src in lazy_page(), or the swapped-in image would not be
  // found.
  serve(site, "/img/late.png", solid_png(320, 240), "image/png");
  const std::pair<const char*, std::string> pages[] = {
      {"article", site.base_url() + "/pdf/current_article.html"},
      {"lazy image", site.base_url() + "/lazy.html"}};

  TempDir out;
  TempDir empty;
  std::printf("late images bench, load before: %s\n", load_average().c_str());
  int printed = 0;
  // Takes any callable that prints to a given path and returns whether it succeeded. A failed
  // print is reported, but its seconds are still returned and so count in the medians. The clock
  // is read before the file is removed, which keeps the removal out of the figure.
  auto timed = [&](auto print) {
    const fs::path output = out.path() / (std::to_string(printed++) + ".pdf");
    const auto start = Clock::now();
    const bool ok = print(output);
    const double seconds = seconds_since(start);
    if (!ok) std::printf("  (a print failed)\n");
    fs::remove(output);
    return seconds;
  };

  const PdfSettings pdf;
  if (const auto executable = find_browser(empty.path())) {
    BrowserOptions options;
    options.executable = *executable;
    ChromiumBrowser browser(options);
    // Started before any timed print, so the start of the browser is in no figure.
    browser.start(Clock::now() + std::chrono::minutes(1));
    PagePrint with;
    with.after_load_script = after_load_script(pdf);
    // A copy, so that the two ways differ in load_late_images alone.
    PagePrint without = with;
    without.load_late_images = false;
    for (const auto& [name, url] : pages) {
      auto print_with = [&](const PagePrint& how) {
        return [&](const fs::path& output) {
          return browser.print(url, output, how, Clock::now() + std::chrono::minutes(1)).finished;
        };
      };
      timed(print_with(with));  // the page's first load fills the browser's caches
      Pair pair;
      // Taking turns spreads a change in the machine's load over both sides instead of letting it
      // pass for the cost of the step.
      for (int i = 0; i < kRuns; ++i) {
        pair.with.push_back(timed(print_with(with)));
        pair.without.push_back(timed(print_with(without)));
      }
      report("chromium", name, pair);
    }
  } else {
    std::printf("chromium is not on the PATH: no figures for it\n");
  }

  if (const auto converter = find_converter(empty.path())) {
    // Declared outside the page loop because each command below names its path.
    const ConverterStyleFile style(pdf.style_sheet);
    for (const auto& [name, url] : pages) {
      auto print_with = [&](std::chrono::milliseconds late_images) {
        // late_images is captured by value: it is a parameter of the outer lambda and is gone by
        // the time timed() calls the returned one, so a reference would dangle.
        return [&, late_images](const fs::path& output) {
          return run_converter(
                     converter_command(*converter, pdf, style.path(), url, output, {}, late_images),
                     output, std::chrono::minutes(5))
              .whole_pdf;
        };
      };
      timed(print_with(kLateImagesBound));  // reads libraries and fonts from disk
      Pair pair;
      for (int i = 0; i < kRuns; ++i) {
        pair.with.push_back(timed(print_with(kLateImagesBound)));
        // A bound of zero is the side without the step; everything else in the command but the
        // output path is the same.
        pair.without.push_back(timed(print_with(std::chrono::milliseconds::zero())));
      }
      report("wkhtmltopdf", name, pair);
    }
  } else {
    std::printf("wkhtmltopdf is not installed: no figures for it\n");
  }
  std::printf("load after: %s\n", load_average().c_str());
  return 0;
}
