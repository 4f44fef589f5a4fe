// The command line against the converter by itself, whole process against whole process:
// `varrowen save URL` and the bare converter on the same loopback page, alternately. Also the
// command line's start-up: from starting the process to its first request reaching the server.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/converter_style.h"
#include "engine/wkhtmltopdf_engine.h"
#include "saver/converter.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;
using bench::Clock;

constexpr int kRuns = 10;
constexpr double kTarget = 1.10;

// Runs argv in `cwd` quietly (bench::run_process) and gives its exit status, adding the
// processor time it and its children used to `cpu`.
int run_quietly(const std::vector<std::string>& argv, const fs::path& cwd, double* cpu = nullptr) {
  const bench::ProcessRun run = bench::run_process(argv, cwd);
  if (cpu) *cpu += run.cpu;
  return run.status;
}

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  using namespace bench;
  FixtureServer server;
  std::atomic<Clock::rep> first_request{0};
  const std::string title = "命令行性能测试：中文标题与段落";
  FixtureReply page;
  page.body = article_page(title + "-CSDN博客");
  server.serve("/article/cli", [&](const RecordedRequest&) {
    Clock::rep none = 0;
    first_request.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    return page;
  });
  const std::string url = server.base_url() + "/article/cli";

  TempDir work;
  std::ofstream(work.path() / "varrowen.ini")
      << "[network]\nca_bundle = " << server.ca_file() << "\n";
  const fs::path converter = converter_on_path();
  const std::vector<std::string> save = {VARROWEN_EXECUTABLE, "save", url};
  // The converter with the options the program gives it (the default [pdf] settings).
  const PdfSettings pdf;
  const ConverterStyleFile style(pdf.style_sheet);
  auto bare = [&](int i) {
    return converter_command(converter, pdf, style.path(), url,
                             work.path() / ("bare-" + std::to_string(i) + ".pdf"));
  };

  std::printf("command line bench: %s, converter %s, %d runs each, alternating\n", url.c_str(),
              converter.c_str(), kRuns);
  std::printf("load before: %s\n", load_average().c_str());

  // One untimed run of each first, so that neither pays for reading libraries and fonts.
  run_quietly(bare(-1), work.path());
  run_quietly(save, work.path());

  std::vector<double> cli_times, bare_times, startup_times;
  double cli_cpu = 0, bare_cpu = 0;
  int cli_failures = 0;
  for (int i = 0; i < kRuns; ++i) {
    first_request = 0;
    const auto start = Clock::now();
    if (run_quietly(save, work.path(), &cli_cpu) != 0) ++cli_failures;
    cli_times.push_back(seconds_since(start));
    startup_times.push_back(std::chrono::duration<double>(
                                Clock::time_point(Clock::duration(first_request.load())) - start)
                                .count());

    const auto bare_start = Clock::now();
    run_quietly(bare(i), work.path(), &bare_cpu);
    bare_times.push_back(seconds_since(bare_start));
  }
  const Figures cli = figures_of(cli_times);
  const Figures alone = figures_of(bare_times);
  const Figures startup = figures_of(startup_times);

  std::printf("varrowen save:     median %.3f s, mean %.3f s (%d runs not exiting 0)\n", cli.median,
              cli.mean, cli_failures);
  std::printf("converter alone:   median %.3f s, mean %.3f s\n", alone.median, alone.mean);
  std::printf("ratio (medians):   %.3f (target <= %.2f)\n", cli.median / alone.median, kTarget);
  std::printf("ratio (means):     %.3f\n", cli.mean / alone.mean);
  std::printf("processor time:    %.3f s against %.3f s a run, ratio %.3f\n", cli_cpu / kRuns,
              bare_cpu / kRuns, cli_cpu / bare_cpu);
  std::printf("start-up to first request: median %.1f ms, mean %.1f ms\n", startup.median * 1000,
              startup.mean * 1000);
  std::printf("load after: %s\n", load_average().c_str());
  return cli_failures == 0 ? 0 : 1;
}
