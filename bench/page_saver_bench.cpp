// How much the page saver adds to the converter's own time: the same loopback page saved by
// `down` and rendered by the converter run by hand with the same arguments, alternately.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/page_saver.h"
#include "engine/converter_style.h"

namespace varrowen {

namespace {

constexpr int kRuns = 10;
constexpr double kTarget = 1.10;

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  using namespace bench;
  Setup setup;
  const std::string title = "网页转存性能测试：中文标题与段落";
  const std::string url = setup.serve_article("/article/bench", title + "-CSDN博客");
  const std::filesystem::path converter = converter_on_path();
  TempDir alone_dir;
  // Made once: the saver writing its own for every page is part of what is measured.
  const PdfSettings& pdf = setup.app->converter.pdf;
  const ConverterStyleFile style(pdf.style_sheet);
  CommandContext ctx(*setup.app, setup.pane, setup.entries);

  std::printf("page saver bench: %s, converter %s, %d runs each, alternating\n", url.c_str(),
              converter.c_str(), kRuns);
  std::printf("load before: %s\n", load_average().c_str());

  int alone_failures = 0;
  int run_number = 0;
  auto converter_alone = [&] {
    const auto output = alone_dir.path() / ("alone-" + std::to_string(run_number++) + ".pdf.part");
    const auto start = Clock::now();
    if (!run_converter_alone(converter, pdf, style.path(), url, output)) ++alone_failures;
    const double seconds = seconds_since(start);
    std::filesystem::remove(output);
    return seconds;
  };
  auto saver = [&] {
    QuietStdout quiet;
    const auto start = Clock::now();
    down(ctx, url);
    return seconds_since(start);
  };

  // One untimed run of each first: the first start of the converter reads its libraries and
  // fonts from disk, which neither side should be charged for.
  converter_alone();
  saver();
  setup.pane.clear();

  std::vector<double> alone_times, down_times;
  for (int i = 0; i < kRuns; ++i) {
    // Alternating which goes first evens out a drift in the machine's load.
    if (i % 2 == 0) {
      alone_times.push_back(converter_alone());
      down_times.push_back(saver());
    } else {
      down_times.push_back(saver());
      alone_times.push_back(converter_alone());
    }
  }

  const Figures alone = figures_of(alone_times);
  const Figures saved = figures_of(down_times);
  const std::string pane = setup.pane.text();
  const int saved_pages = count_of(pane, "】成功。");
  const int failed_attempts = count_of(pane, "】出错，");

  std::printf("converter alone: median %.3f s, mean %.3f s (%d of %d runs without a PDF)\n",
              alone.median, alone.mean, alone_failures, kRuns + 1);
  std::printf(
      "down:            median %.3f s, mean %.3f s (%d of %d pages saved, %d failed attempts)\n",
      saved.median, saved.mean, saved_pages, kRuns, failed_attempts);
  std::printf("down vs converter alone: %.3f s / %.3f s = ratio %.3f (target <= %.2f)\n",
              saved.median, alone.median, saved.median / alone.median, kTarget);
  std::printf("  by means:              %.3f s / %.3f s = ratio %.3f\n", saved.mean, alone.mean,
              saved.mean / alone.mean);
  std::printf("load after: %s\n", load_average().c_str());
  return 0;
}
