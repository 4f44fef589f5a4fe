// The two engines on the clean-article fixture: a warm Chromium (one browser for every page,
// as a command keeps it) against a cold `chromium --headless --print-to-pdf` for each page and
// against wkhtmltopdf; where a warm page's time goes, step by step, and the processor time
// split into user and system; and the browser's memory over 50 pages, its first page against
// the largest. It prints figures; it judges nothing.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "core/unique_fd.h"
#include "engine/chromium_engine.h"
#include "pdf/provenance.h"
#include "pdf/whole_pdf.h"
#include "process/child_process.h"
#include "process/proc_stat.h"
#include "saver/converter.h"
#include "support/files.h"
#include "web/trusted_authorities.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr int kWarmRuns = 20;
constexpr int kColdRuns = 5;  // each some seconds: the median of 5 says enough
constexpr int kMemoryPages = 50;

// The proportional set size of `pid` in KiB (shared pages split among the processes that
// share them, so that a tree's sum counts each page once), 0 when it is gone.
long pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Pss:")) return std::stol(line.substr(4));
  }
  return 0;
}

// The summed PSS of `root` and all its descendants, in MiB.
double tree_mib(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc()) continue;
    if (const auto stat = read_proc_stat(pid)) children.emplace(stat->parent, pid);
  }
  long total = 0;
  std::vector<pid_t> todo = {root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    total += pss_kib(pid);
    for (auto [it, end] = children.equal_range(pid); it != end; ++it) todo.push_back(it->second);
  }
  return static_cast<double>(total) / 1024.0;
}

// Samples the tree of the browser the engines run, every 10 ms, keeping the peak. A page lives
// about a tenth of a second and its renderer is largest while it prints: at 50 ms a page's peak
// was as often missed as seen, and the figure over 50 pages moved by ten points from run to run.
class PeakSampler {
 public:
  explicit PeakSampler(const PageEngines& engines)
      : thread_([this, &engines] {
          while (!stop_) {
            const pid_t pid = engines.browser_pid();
            if (pid > 0) {
              const double mib = tree_mib(pid);
              double seen = peak_.load();
              while (mib > seen && !peak_.compare_exchange_weak(seen, mib)) {
              }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~PeakSampler() {
    stop_ = true;
    thread_.join();
  }
  double take_peak() { return peak_.exchange(0); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

double milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// One way of driving the browser, to measure what it costs.
struct Variant {
  const char* name;
  nlohmann::json print_overrides = nlohmann::json::object();
  std::vector<std::string> flags;
};

const std::vector<std::string> kSteps = {
    "target", "DOMContentLoaded",    "there", "scripts", "printToPDF", "stream", "tab closed",
    "judge",  "document information"};

// Where the time of a warm page goes: one browser driven as the engine drives it, each step a
// median over `pages` pages after a first one that warms it up. Gives the medians in kSteps'
// order.
std::vector<double> steps_of(const Variant& variant, int pages, const fs::path& browser,
                             const std::string& authority, const std::string& url,
                             const fs::path& out) {
  using Clock = std::chrono::steady_clock;
  BrowserOptions options;
  options.executable = browser;
  options.trusted_authorities = pem_certificates(authority);
  options.extra_flags = variant.flags;
  ChromiumBrowser chromium(options);
  chromium.start(Clock::now() + std::chrono::minutes(1));
  const PdfSettings pdf;
  PagePrint how;
  std::tie(how.paper_width_inches, how.paper_height_inches) = paper_inches(pdf.page_size);
  how.after_load_script = after_load_script(pdf);
  how.print_overrides = variant.print_overrides;
  std::map<std::string, std::vector<double>> steps;
  Clock::time_point last;
  auto step = [&](std::string_view name) {
    const auto now = Clock::now();
    steps[std::string(name)].push_back(milliseconds(now - last));
    last = now;
  };
  how.step_done = step;
  for (int i = 0; i <= pages; ++i) {
    const fs::path printed = out / "steps.pdf";
    const fs::path stamped = out / "stamped.pdf";
    last = Clock::now();
    const RenderOutcome run =
        chromium.print(url, printed, how, Clock::now() + std::chrono::minutes(5));
    step("tab closed");
    if (!run.finished) std::printf("  (a print failed: %s)\n", run.detail.c_str());
    {
      const UniqueFd fd(::open(printed.c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd || !is_whole_pdf(fd.get())) std::printf("  (no whole PDF)\n");
    }
    step("judge");
    write_provenance(printed, stamped,
                     {"Page", url, std::chrono::system_clock::now(), std::nullopt});
    step("document information");
    fs::remove(printed);
    fs::remove(stamped);
    if (i == 0) steps.clear();
  }
  std::vector<double> medians;
  for (const auto& name : kSteps) medians.push_back(bench::figures_of(steps[name]).median);
  return medians;
}

void report_steps(const fs::path& browser, const std::string& authority, const std::string& url,
                  const fs::path& out) {
  const Variant variants[] = {
      {"as the engine prints", nlohmann::json::object(), {}},
      {"no outline", {{"generateDocumentOutline", false}}, {}},
      {"no outline, untagged",
       {{"generateDocumentOutline", false}, {"generateTaggedPDF", false}},
       {}},
      {"one renderer per site", nlohmann::json::object(), {"--process-per-site"}},
  };
  std::printf("chromium warm page, step by step (ms, median of %d pages after one):\n", kWarmRuns);
  std::printf("  %-22s", "");
  for (const auto& name : kSteps) std::printf(" %9.9s", name.c_str());
  std::printf(" %9s\n", "sum");
  for (const auto& variant : variants) {
    const int pages = &variant == &variants[0] ? kWarmRuns : kWarmRuns / 2;
    const std::vector<double> medians = steps_of(variant, pages, browser, authority, url, out);
    double sum = 0;
    std::printf("  %-22s", variant.name);
    for (const double median : medians) {
      std::printf(" %9.1f", median);
      sum += median;
    }
    std::printf(" %9.1f\n", sum);
  }
}

// Processor time of this process and of its reaped children (the browser, once gone, with
// everything it reaped), user and system apart, in seconds.
struct CpuTimes {
  double self_user = 0, self_system = 0, children_user = 0, children_system = 0;
};

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

CpuTimes cpu_times() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return {seconds_of(self.ru_utime), seconds_of(self.ru_stime), seconds_of(children.ru_utime),
          seconds_of(children.ru_stime)};
}

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  using namespace bench;
  Setup setup;
  const std::string url = setup.serve_article_fixture(VARROWEN_PDF_FIXTURES);
  const std::string authority = file_bytes(setup.server.ca_file());  // the loopback site's
  TempDir out;
  TempDir empty;
  const auto browser = find_browser(empty.path());
  if (!browser) {
    std::printf("chromium is not on the PATH\n");
    return 1;
  }
  std::printf("engine bench: the current-template article fixture, browser %s\n", browser->c_str());
  std::printf("load before: %s\n", load_average().c_str());
  int saved = 0;
  auto save_with = [&](PageEngines& engines) {
    const std::string name = std::to_string(saved++) + ".pdf";
    const auto start = Clock::now();
    const bool ok = convert_page(engines, url, out.path(), name, "Page");
    const double seconds = seconds_since(start);
    fs::remove(out.path() / name);
    if (!ok) std::printf("  (a save failed)\n");
    return seconds;
  };

  // Warm: one browser, started by the first save.
  EngineSetup chromium;
  chromium.search_dir = empty.path();
  chromium.engine.choice = EngineChoice::chromium;
  chromium.engine.time_limit = std::chrono::seconds(300);
  double first = 0;
  std::vector<double> warm;
  const CpuTimes before = cpu_times();
  {
    PageEngines engines(chromium, authority);
    first = save_with(engines);
    for (int i = 0; i < kWarmRuns; ++i) warm.push_back(save_with(engines));
  }
  const CpuTimes after = cpu_times();
  const double pages = kWarmRuns + 1;
  std::printf(
      "chromium, %d saves with one browser, processor time per save: browser user %.3f s, "
      "system %.3f s; this process (the loopback site too) user %.3f s, system %.3f s\n",
      kWarmRuns + 1, (after.children_user - before.children_user) / pages,
      (after.children_system - before.children_system) / pages,
      (after.self_user - before.self_user) / pages,
      (after.self_system - before.self_system) / pages);
  report_steps(*browser, authority, url, out.path());

  // Cold: a browser of its own for each page.
  std::vector<double> cold;
  for (int i = 0; i < kColdRuns; ++i) {
    TempDir profile;
    const fs::path pdf = out.path() / "cold.pdf";
    std::vector<std::string> command = {browser->string(),
                                        "--headless",
                                        "--user-data-dir=" + profile.path().string(),
                                        "--no-first-run",
                                        "--disable-gpu",
                                        "--ignore-certificate-errors",  // loopback test site
                                        "--print-to-pdf=" + pdf.string(),
                                        url};
    if (geteuid() == 0) command.insert(command.begin() + 1, "--no-sandbox");
    const auto start = Clock::now();
    auto child = ChildProcess::spawn(command);
    child.wait_for(std::chrono::minutes(5));
    cold.push_back(seconds_since(start));
    if (!fs::exists(pdf)) std::printf("  (a cold print failed)\n");
    fs::remove(pdf);
  }

  // wkhtmltopdf, where it is installed.
  std::vector<double> wk;
  EngineSetup converter;
  converter.search_dir = empty.path();
  converter.engine.choice = EngineChoice::wkhtmltopdf;
  if (find_converter(empty.path())) {
    PageEngines engines(converter, {});
    save_with(engines);  // reads libraries and fonts from disk
    for (int i = 0; i < kWarmRuns; ++i) wk.push_back(save_with(engines));
  }

  const Figures w = figures_of(warm), c = figures_of(cold), k = figures_of(wk);
  std::printf("chromium, first save (browser start included): %.2f s\n", first);
  std::printf("chromium warm, %d saves:   median %.2f s, mean %.2f s\n", kWarmRuns, w.median,
              w.mean);
  std::printf("chromium cold, %d prints:   median %.2f s, mean %.2f s\n", kColdRuns, c.median,
              c.mean);
  std::printf("warm against cold: %.1fx faster (target: at least 4x)\n", c.median / w.median);
  if (!wk.empty()) {
    std::printf("wkhtmltopdf, %d saves:     median %.2f s, mean %.2f s\n", kWarmRuns, k.median,
                k.mean);
    std::printf("warm chromium against wkhtmltopdf: %.2fx the time\n", w.median / k.median);
  } else {
    std::printf("wkhtmltopdf is not installed: no figures for it\n");
  }

  // Memory: the browser tree's peak while each page is saved.
  std::vector<double> peaks;
  {
    PageEngines engines(chromium, authority);
    PeakSampler sampler(engines);
    for (int i = 0; i < kMemoryPages; ++i) {
      save_with(engines);
      peaks.push_back(sampler.take_peak());
    }
  }
  double highest = 0;
  int at = 0;
  for (int i = 0; i < kMemoryPages; ++i) {
    if (peaks[static_cast<size_t>(i)] > highest) {
      highest = peaks[static_cast<size_t>(i)];
      at = i + 1;
    }
  }
  std::printf(
      "browser tree memory (PSS) over %d pages: first page %.0f MiB, last %.0f MiB, "
      "highest %.0f MiB at page %d: %+.1f %% of the first (target: within 10 %%)\n",
      kMemoryPages, peaks.front(), peaks.back(), highest, at, (highest / peaks.front() - 1) * 100);
  // Growth apart from a page's own ups and downs: the middle of the first ten pages' peaks
  // against the middle of the last ten's.
  constexpr std::ptrdiff_t kTen = 10;
  const double early = bench::figures_of({peaks.begin(), peaks.begin() + kTen}).median;
  const double late = bench::figures_of({peaks.end() - kTen, peaks.end()}).median;
  std::printf("  median peak of the first ten pages %.0f MiB, of the last ten %.0f MiB: %+.1f %%\n",
              early, late, (late / early - 1) * 100);
  std::printf("load after: %s\n", load_average().c_str());
  return 0;
}
