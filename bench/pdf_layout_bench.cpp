// What the print style and the blog clean-up cost and give: the fixture articles of both blog
// templates printed as the converter does by itself (no options of ours), with clean-up off and
// with it on; and `down` in clean mode against the converter run by hand with the same options.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/page_saver.h"
#include "engine/converter_style.h"
#include "engine/wkhtmltopdf_engine.h"
#include "saver/title_reader.h"
#include "support/files.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 8;
constexpr double kTarget = 1.05;

// Page objects of a PDF as the converter writes them (uncompressed dictionaries).
int pages_of(const fs::path& pdf) {
  const std::string bytes = file_bytes(pdf);
  return bench::count_of(bytes, "/Type /Page") - bench::count_of(bytes, "/Type /Pages");
}

void serve_fixture(bench::Setup& setup, const std::string& name, const std::string& type) {
  FixtureReply reply;
  reply.body = file_bytes(fs::path(VARROWEN_PDF_FIXTURES) / name);
  reply.content_type = type;
  setup.server.serve("/pdf/" + name, reply);
}

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  using namespace bench;
  Setup setup;
  serve_fixture(setup, "current_article.html", "text/html; charset=utf-8");
  serve_fixture(setup, "older_article.html", "text/html; charset=utf-8");
  serve_fixture(setup, "wide.png", "image/png");
  const fs::path converter = converter_on_path();
  TempDir out;
  int run_number = 0;

  std::printf("pdf layout bench: converter %s, %d runs each\n", converter.c_str(), kRuns);
  std::printf("load before: %s\n", load_average().c_str());

  // One print of `url` by `command_for(output)`: seconds, and pages (0 without a PDF).
  struct Print {
    double seconds = 0;
    int pages = 0;
  };
  auto print = [&](auto command_for, const std::string& url) {
    const fs::path output = out.path() / ("print-" + std::to_string(run_number++) + ".pdf");
    const auto start = Clock::now();
    const bool made =
        run_converter(command_for(url, output), output, std::chrono::minutes(5)).whole_pdf;
    Print p{seconds_since(start), made ? pages_of(output) : 0};
    fs::remove(output);
    return p;
  };

  PdfSettings clean_on;
  PdfSettings clean_off;
  clean_off.clean = false;
  const ConverterStyleFile style(clean_on.style_sheet);
  auto bare = [&](const std::string& url, const fs::path& output) {
    return std::vector<std::string>{converter.string(), "--quiet", "--load-media-error-handling",
                                    "ignore",           url,       output.string()};
  };
  auto ours = [&](const PdfSettings& pdf) {
    return [&](const std::string& url, const fs::path& output) {
      return converter_command(converter, pdf, style.path(), url, output);
    };
  };

  print(bare, setup.url("/pdf/current_article.html"));  // reads libraries and fonts from disk
  for (const char* page : {"current_article.html", "older_article.html"}) {
    const std::string url = setup.url(std::string("/pdf/") + page);
    struct Row {
      const char* name;
      std::vector<double> times;
      int pages = 0;
    };
    Row rows[] = {{"converter alone", {}, 0}, {"clean off", {}, 0}, {"clean on", {}, 0}};
    for (int i = 0; i < kRuns; ++i) {
      const Print prints[] = {print(bare, url), print(ours(clean_off), url),
                              print(ours(clean_on), url)};
      for (int k = 0; k < 3; ++k) {
        rows[k].times.push_back(prints[k].seconds);
        rows[k].pages = prints[k].pages;
      }
    }
    std::printf("%s:\n", page);
    for (const auto& row : rows) {
      const double median = figures_of(row.times).median;
      std::printf("  %-16s %d pages, median %.3f s (%.3f s a page)\n", row.name, row.pages, median,
                  row.pages > 0 ? median / row.pages : 0.0);
    }
    std::printf("  clean on / converter alone: %.0f %% of the pages\n",
                100.0 * rows[2].pages / (rows[0].pages > 0 ? rows[0].pages : 1));
  }

  // The saver in clean mode against the converter with the very same options, alternately.
  const std::string url = setup.url("/pdf/current_article.html");
  CommandContext ctx(*setup.app, setup.pane, setup.entries);
  std::vector<double> alone_times, down_times;
  for (int i = 0; i < kRuns; ++i) {
    auto alone = [&] {
      alone_times.push_back(print(ours(setup.app->engines_setup.pdf), url).seconds);
    };
    auto saver = [&] {
      QuietStdout quiet;
      const auto start = Clock::now();
      down(ctx, url, MayBeLocal::yes);
      down_times.push_back(seconds_since(start));
    };
    if (i % 2 == 0) {
      alone();
      saver();
    } else {
      saver();
      alone();
    }
  }
  const Figures alone = figures_of(alone_times);
  const Figures saved = figures_of(down_times);
  std::printf(
      "down (clean) vs converter alone with the same options: %.3f s / %.3f s = ratio %.3f"
      " (target <= %.2f; %d pages saved)\n",
      saved.median, alone.median, saved.median / alone.median, kTarget,
      count_of(setup.pane.text(), "】成功。"));
  // What `down` does besides the converter: the title read, on the command's own client.
  std::vector<double> title_times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    if (!read_title(ctx.http, setup.app->headers(), url, MayBeLocal::yes, true))
      std::printf("no title\n");
    title_times.push_back(seconds_since(start));
  }
  std::printf("title read: median %.3f s\n", figures_of(title_times).median);

  // What the saver adds per attempt for the style: making and removing its file.
  constexpr int kFiles = 200;
  const auto files_start = Clock::now();
  for (int i = 0; i < kFiles; ++i) {
    const ConverterStyleFile file(setup.app->engines_setup.pdf.style_sheet);
    if (file.path().empty()) std::printf("style file not made\n");
  }
  std::printf("style file made and removed: %.3f ms each\n",
              1000.0 * seconds_since(files_start) / kFiles);
  std::printf("load after: %s\n", load_average().c_str());
  return 0;
}
