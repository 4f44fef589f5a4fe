// How much the page saver adds to the converter's own time: the same loopback page saved by
// `down` and rendered by the converter run by hand with the same arguments, alternately.
// Then Chromium's start-up, one page per command as the window's button saves it: a browser
// started for each command, its title answered at once and late (as the open web answers it),
// against the browser the window keeps between commands.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "commands/kept_engines.h"
#include "commands/page_saver.h"
#include "engine/converter_style.h"
#include "process/process_tree.h"

namespace varrowen {

namespace {

constexpr int kRuns = 10;
constexpr double kTarget = 1.10;
constexpr int kBrowserRuns = 5;  // each a few seconds
// A title read on the open web takes a round trip or more; the loopback one is made to.
constexpr auto kLateTitle = std::chrono::milliseconds(300);

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One command saving one page under Chromium, with the kept engines when given: its wall time
// and the processor time of the browser it ran.
struct Command {
  double wall = 0;
  double cpu = 0;
};

Command run_command(bench::Setup& setup, const std::string& url, KeptEngines* kept) {
  bench::QuietStdout quiet;
  const pid_t before_pid = kept ? kept->browser_pid() : -1;
  const double tree_before =
      before_pid > 0 ? static_cast<double>(measure_process_tree(before_pid).cpu.count()) / 1e6 : 0;
  const double reaped_before = children_cpu_seconds();
  const auto start = bench::Clock::now();
  pid_t browser = -1;
  {
    CommandContext ctx(*setup.app, setup.pane, setup.entries, kept);
    down(ctx, url, MayBeLocal::yes);
    browser = ctx.engines.browser_pid();
    if (kept) {
      // Still lent: the browser's tree is read before the command ends.
      const double wall = bench::seconds_since(start);
      const double tree = static_cast<double>(measure_process_tree(browser).cpu.count()) / 1e6;
      return {wall, tree - (browser == before_pid ? tree_before : 0)};
    }
  }
  // A browser of the command's own is reaped with it, its processor time then ours to read.
  return {bench::seconds_since(start), children_cpu_seconds() - reaped_before};
}

void print_command(const char* what, const std::vector<Command>& runs) {
  std::vector<double> wall, cpu;
  for (const Command& run : runs) {
    wall.push_back(run.wall);
    cpu.push_back(run.cpu);
  }
  const bench::Figures w = bench::figures_of(wall);
  const bench::Figures c = bench::figures_of(cpu);
  std::printf("%-44s wall median %.3f s, mean %.3f s; browser cpu median %.3f s\n", what, w.median,
              w.mean, c.median);
}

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
  const PdfSettings& pdf = setup.app->engines_setup.pdf;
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
    down(ctx, url, MayBeLocal::yes);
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

  if (!find_browser(setup.work.path() / "bin")) {
    std::printf("chromium is not on the PATH: no browser figures\n");
    return 0;
  }
  // The title read waits; the browser's own request for the page does not.
  const std::string late = setup.url("/article/late");
  const FixtureReply article = [&] {
    FixtureReply reply;
    reply.body = article_page(title + "-CSDN博客");
    return reply;
  }();
  setup.server.serve("/article/late", [&](const RecordedRequest& request) {
    const auto agent = request.headers.find("user-agent");
    if (agent == request.headers.end() ||
        agent->second.find("HeadlessChrome") == std::string::npos) {
      std::this_thread::sleep_for(kLateTitle);
    }
    return article;
  });
  setup.app->engines_setup.engine.choice = EngineChoice::chromium;
  KeptEngines kept(setup.app->engines_setup, setup.app->trust(), std::chrono::seconds(300));
  std::printf(
      "\nchromium, one page per command, %d runs each, alternating; title late by %lld ms\n",
      kBrowserRuns, static_cast<long long>(kLateTitle.count()));
  std::printf("load before: %s\n", load_average().c_str());
  run_command(setup, url, nullptr);  // libraries and fonts read once
  run_command(setup, late, &kept);   // the kept browser's first command starts it
  setup.pane.clear();
  std::vector<Command> own_prompt, own_late, kept_late;
  for (int i = 0; i < kBrowserRuns; ++i) {
    own_prompt.push_back(run_command(setup, url, nullptr));
    own_late.push_back(run_command(setup, late, nullptr));
    kept_late.push_back(run_command(setup, late, &kept));
  }
  print_command("browser per command, title at once:", own_prompt);
  print_command("browser per command, title late:", own_late);
  print_command("browser kept by the window, title late:", kept_late);
  std::printf("pages saved: %d of %d\n", count_of(setup.pane.text(), "】成功。"), 3 * kBrowserRuns);
  std::printf("load after: %s\n", load_average().c_str());
  return 0;
}
