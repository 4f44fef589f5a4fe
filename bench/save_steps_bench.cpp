// Where the whole save of a page goes, beside engine_bench's warm page: the article fixture
// saved by `down` with one browser for every page, as a command keeps it, each step of the
// save a median over warm pages; the browser's print by itself for comparison; and whole
// processes, `varrowen -q save` of one page and of 11, under Chromium and wkhtmltopdf
// alternately (wall and processor time, the largest process), and so any other build of the
// program named on its command line, alternating with this one. It prints figures; it judges
// nothing.
#include <sched.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "commands/page_saver.h"
#include "core/save_steps.h"
#include "engine/chromium_engine.h"
#include "engine/page_engines.h"
#include "process/process_tree.h"
#include "support/files.h"
#include "web/trusted_authorities.h"

namespace varrowen {

namespace fs = std::filesystem;
using bench::Clock;

namespace {

constexpr int kWarmPages = 20;
constexpr int kProcessRuns = 5;
constexpr int kPagesOfBatch = 11;

// The steps heard during one save, in the order they came, each with the time since the one
// before (the first: since the save started).
struct StepTimes {
  Clock::time_point last;
  std::vector<std::pair<std::string, double>> steps;
};
StepTimes heard;

void hear(std::string_view step) {
  const auto now = Clock::now();
  heard.steps.emplace_back(std::string(step),
                           std::chrono::duration<double, std::milli>(now - heard.last).count());
  heard.last = now;
}

void report_breakdown(bench::Setup& setup, const std::string& url) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> times;
  std::vector<double> whole;
  listen_to_save_steps(hear);
  {
    CommandContext ctx(*setup.app, setup.pane, setup.entries);
    bench::QuietStdout quiet;
    for (int i = 0; i <= kWarmPages; ++i) {
      heard = {Clock::now(), {}};
      const auto start = heard.last;
      down(ctx, url, MayBeLocal::yes);
      hear("(the rest)");
      if (i == 0) continue;  // the browser's start
      whole.push_back(bench::seconds_since(start) * 1000);
      for (const auto& [name, ms] : heard.steps) {
        if (!times.contains(name)) order.push_back(name);
        times[name].push_back(ms);
      }
    }
  }
  listen_to_save_steps(nullptr);
  std::printf("the whole save of a warm page under Chromium, step by step (ms, median of %d):\n",
              kWarmPages);
  double sum = 0;
  for (const auto& name : order) {
    const double median = bench::figures_of(times[name]).median;
    sum += median;
    std::printf("  %-22s %7.1f%s\n", name.c_str(), median,
                times[name].size() < whole.size() ? "  (not every page)" : "");
  }
  std::printf("  %-22s %7.1f\n  %-22s %7.1f\n", "sum of the medians", sum, "whole save, median",
              bench::figures_of(whole).median);
}

// The browser's print alone, as engine_bench's warm page: no title, door, judge or commit.
struct AlonePrint {
  double wall_ms = 0, browser_cpu_ms = 0;
};

AlonePrint engine_print_ms(const std::string& authority, const std::string& url,
                           const fs::path& out, const fs::path& browser, ReaderView reader,
                           const std::vector<std::string>& flags = {}) {
  BrowserOptions options;
  options.executable = browser;
  options.extra_flags = flags;
  options.trusted_authorities = pem_certificates(authority);
  ChromiumBrowser chromium(options);
  chromium.start(Clock::now() + std::chrono::minutes(1));
  const PdfSettings pdf;
  PagePrint how;
  std::tie(how.paper_width_inches, how.paper_height_inches) = paper_inches(pdf.page_size);
  how.after_load_script = after_load_script(pdf, reader);
  std::vector<double> times, cpu;
  for (int i = 0; i <= kWarmPages; ++i) {
    const fs::path printed = out / "alone.pdf";
    const auto cpu_before = measure_process_tree(chromium.pid()).cpu;
    const auto start = Clock::now();
    chromium.print(url, printed, how, Clock::now() + std::chrono::minutes(5));
    if (i > 0) {
      times.push_back(bench::seconds_since(start) * 1000);
      cpu.push_back(
          static_cast<double>((measure_process_tree(chromium.pid()).cpu - cpu_before).count()) /
          1000.0);
    }
    fs::remove(printed);
  }
  return {bench::figures_of(times).median, bench::figures_of(cpu).median};
}

// The processors this process may run on (taskset narrows them).
int cores_of_this_process() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set);
}

// Each of `programs` (this build's first, then any given to compare with) under each engine,
// all alternating.
void report_processes(const bench::Setup& setup, const std::string& url,
                      const std::vector<std::string>& programs) {
  const char* const engine_names[] = {"chromium", "wkhtmltopdf"};
  std::vector<std::unique_ptr<TempDir>> work;
  for (const char* engine : engine_names) {
    work.push_back(std::make_unique<TempDir>());
    std::ofstream(work.back()->path() / "varrowen.ini")
        << "[network]\nca_bundle = " << setup.server.ca_file() << "\n[pdf]\nengine = " << engine
        << "\n";
  }
  // (program, engine, pages)
  using bench::ProcessRun;
  std::map<std::tuple<std::size_t, int, int>, std::vector<ProcessRun>> runs;
  int failed = 0;
  for (int run = -1; run < kProcessRuns; ++run) {  // the first untimed: libraries and fonts
    for (const int pages : {1, kPagesOfBatch}) {
      for (std::size_t p = 0; p < programs.size(); ++p) {
        for (int e = 0; e < 2; ++e) {
          std::vector<std::string> argv = {programs[p], "-q", "save"};
          for (int i = 0; i < pages; ++i) argv.push_back(url);
          const fs::path cwd = work[static_cast<std::size_t>(e)]->path();
          const ProcessRun done = bench::run_process(argv, cwd);
          if (done.status != 0) ++failed;
          if (run >= 0) runs[{p, e, pages}].push_back(done);
          fs::remove_all(cwd / "CSDN");
        }
      }
    }
  }
  std::printf("whole processes, varrowen -q save, %d runs each, alternating (%d not exiting 0):\n",
              kProcessRuns, failed);
  for (std::size_t p = 0; p < programs.size(); ++p) {
    auto median = [&](int e, int pages, double ProcessRun::*field) {
      std::vector<double> values;
      for (const ProcessRun& r : runs[{p, e, pages}]) values.push_back(r.*field);
      return bench::figures_of(values).median;
    };
    auto further = [&](int e, double ProcessRun::*field) {
      return (median(e, kPagesOfBatch, field) - median(e, 1, field)) / (kPagesOfBatch - 1);
    };
    std::printf("  %s\n  %-20s %12s %12s %8s\n", programs[p].c_str(), "", "chromium", "wkhtmltopdf",
                "ratio");
    const auto row = [&](const char* what, double a, double b) {
      std::printf("  %-20s %12.3f %12.3f %7.2fx\n", what, a, b, a / b);
    };
    row("one page, wall s", median(0, 1, &ProcessRun::wall), median(1, 1, &ProcessRun::wall));
    row("one page, cpu s", median(0, 1, &ProcessRun::cpu), median(1, 1, &ProcessRun::cpu));
    row("further page, wall", further(0, &ProcessRun::wall), further(1, &ProcessRun::wall));
    row("further page, cpu", further(0, &ProcessRun::cpu), further(1, &ProcessRun::cpu));
    row("largest process MiB", median(0, kPagesOfBatch, &ProcessRun::largest_mib),
        median(1, kPagesOfBatch, &ProcessRun::largest_mib));
  }
}

}  // namespace

}  // namespace varrowen

int main(int argc, char** argv) {
  using namespace varrowen;
  using namespace bench;
  Setup setup;
  const std::string url = setup.serve_article_fixture(VARROWEN_PDF_FIXTURES);
  TempDir empty;
  const auto browser = find_browser(empty.path());
  if (!browser) {
    std::printf("chromium is not on the PATH\n");
    return 1;
  }
  setup.app->engines_setup.engine.choice = EngineChoice::chromium;
  std::printf("save steps bench: the current-template article fixture, browser %s, %d cores\n",
              browser->c_str(), cores_of_this_process());
  std::printf("load before: %s\n", load_average().c_str());
  report_breakdown(setup, url);
  TempDir out;
  const AlonePrint alone = engine_print_ms(file_bytes(setup.server.ca_file()), url, out.path(),
                                           *browser, setup.app->engines_setup.reader);
  std::printf(
      "the browser's print alone (engine_bench's warm page), median: %.1f ms, the browser's "
      "processor time %.1f ms\n",
      alone.wall_ms, alone.browser_cpu_ms);
  const AlonePrint whole = engine_print_ms(file_bytes(setup.server.ca_file()), url, out.path(),
                                           *browser, ReaderView::whole);
  std::printf("  the same with the page whole, no reader view: %.1f ms, %.1f ms\n", whole.wall_ms,
              whole.browser_cpu_ms);
  std::vector<std::string> programs = {VARROWEN_EXECUTABLE};
  programs.insert(programs.end(), argv + 1, argv + argc);  // other builds to compare with
  report_processes(setup, url, programs);
  std::printf("load after: %s\n", load_average().c_str());
  return 0;
}
