// What a batch save costs beyond its converter runs and its pauses: 30 loopback articles found
// by a one-page site search (the custom search is switched off), saved by `down_x` with the real
// converter and the program's one-second pause, against the same 30 pages rendered by the
// converter run by hand.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/batch_save.h"
#include "engine/converter_style.h"
#include "support/search_services.h"

namespace varrowen {

namespace {

constexpr int kPages = 30;
constexpr double kTarget = 1.10;

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  using namespace bench;
  Setup setup(Search::site_only);
  SearchServices services(setup.server);
  std::vector<std::string> links;
  for (int i = 1; i <= kPages; ++i) {
    links.push_back(setup.serve_article("/bench/article/details/" + std::to_string(1000 + i),
                                        "批量转存测试第" + std::to_string(i) + "篇-CSDN博客"));
  }
  services.site_pages["1"] = SearchServices::result_page(links);
  setup.entries.key = "性能";
  setup.entries.pages = "1";
  const std::filesystem::path converter = converter_on_path();
  const double pause = std::chrono::duration<double>(setup.app->batch_pause).count();

  std::printf("batch bench: %d pages from a 1-page site search (custom search off), pause %.1f s\n",
              kPages, pause);
  std::printf("load before: %s\n", load_average().c_str());

  // The converter by itself on the same pages first, one untimed run ahead of them so that
  // neither side pays for reading the converter's libraries and fonts from disk.
  TempDir alone_dir;
  const PdfSettings& pdf = setup.app->engines_setup.pdf;
  const ConverterStyleFile style(pdf.style_sheet);
  run_converter_alone(converter, pdf, style.path(), links[0],
                      alone_dir.path() / "warm-up.pdf.part");
  std::vector<double> alone_times;
  int alone_failures = 0;
  for (int i = 0; i < kPages; ++i) {
    const auto output = alone_dir.path() / ("alone-" + std::to_string(i) + ".pdf.part");
    const auto start = Clock::now();
    if (!run_converter_alone(converter, pdf, style.path(), links[static_cast<size_t>(i)], output)) {
      ++alone_failures;
    }
    alone_times.push_back(seconds_since(start));
  }
  const Figures alone = figures_of(alone_times);

  double batch = 0;
  {
    CommandContext ctx(*setup.app, setup.pane, setup.entries);
    QuietStdout quiet;
    const auto start = Clock::now();
    down_x(ctx);
    batch = seconds_since(start);
  }
  const std::string pane = setup.pane.text();
  const double pauses = pause * kPages;
  const double expected = alone.sum + pauses;

  std::printf("converter alone: sum %.2f s over %d runs (median %.3f s, %d without a PDF)\n",
              alone.sum, kPages, alone.median, alone_failures);
  std::printf("pauses:          %.2f s\n", pauses);
  std::printf("batch (down_x):  %.2f s (%d pages saved, %d failed attempts)\n", batch,
              count_of(pane, "】成功。"), count_of(pane, "】出错，"));
  std::printf("batch vs converter sum + pauses: %.2f s / %.2f s = ratio %.3f (target <= %.2f)\n",
              batch, expected, batch / expected, kTarget);
  std::printf("  batch overhead beyond both: %.3f s, %.1f ms a page\n", batch - expected,
              1000 * (batch - expected) / kPages);
  std::printf("load after: %s\n", load_average().c_str());
  return 0;
}
