// The bounds on a converter attempt: what watching the process tree costs an ordinary attempt
// (the fixture article), and what hostile pages cost `varrowen save` with the default bounds
// (a script allocating in a loop, a gzip page of 512 MiB, a spinning script): the whole
// process tree's peak memory, the time until the page is given up, and the cause lines.
//   attempt_bounds_bench [article|hostile|all|allocating|gzip-512MiB|spinning]   (all by default)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "engine/converter_style.h"
#include "engine/wkhtmltopdf_engine.h"
#include "process/child_process.h"
#include "process/process_tree.h"
#include "process/resource_watch.h"
#include "saver/converter.h"
#include "support/files.h"
#include "support/gzip_bomb.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kArticleRuns = 8;
constexpr double kMiB = 1024.0 * 1024.0;

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One attempt on `url` as the saver makes it (wait in steps, check the tree between them),
// with every check timed.
struct WatchedAttempt {
  double seconds = 0;
  int checks = 0;
  double check_wall = 0;  // seconds spent in the checks
  double check_cpu = 0;   // processor seconds of this thread in them
  double peak_mib = 0;
  double cpu_used = 0;
  bool ended = false;
};

WatchedAttempt watched_attempt(const std::vector<std::string>& command) {
  WatchedAttempt a;
  const auto start = bench::Clock::now();
  ChildProcess child = ChildProcess::spawn(command);
  ResourceWatch watch(child.pid(), {});
  for (;;) {
    if (child.wait_for(ResourceWatch::kCheckInterval)) {
      a.ended = true;
      break;
    }
    const auto check_start = bench::Clock::now();
    const double cpu_start = thread_cpu_seconds();
    const bool passed = watch.exceeded().has_value();
    a.check_cpu += thread_cpu_seconds() - cpu_start;
    a.check_wall += bench::seconds_since(check_start);
    ++a.checks;
    if (passed) break;
  }
  a.seconds = bench::seconds_since(start);
  a.peak_mib = static_cast<double>(watch.peak_memory_bytes()) / kMiB;
  a.cpu_used = std::chrono::duration<double>(watch.cpu_used()).count();
  return a;
}

void article_figures() {
  using namespace bench;
  Setup setup;
  const std::string url = setup.serve_article_fixture(VARROWEN_PDF_FIXTURES);
  const fs::path converter = converter_on_path();
  const PdfSettings pdf;
  const ConverterStyleFile style(pdf.style_sheet);
  TempDir out;
  std::printf("watching the tree on the fixture article, %d attempts, a check every %lld ms\n",
              kArticleRuns, static_cast<long long>(ResourceWatch::kCheckInterval.count()));
  std::vector<double> seconds, shares_wall, shares_cpu, per_check_us;
  double peak = 0, cpu = 0;
  int checks = 0;
  for (int i = -1; i < kArticleRuns; ++i) {  // the first one untimed: fonts and libraries
    const fs::path output = out.path() / ("article-" + std::to_string(i) + ".pdf");
    const WatchedAttempt a =
        watched_attempt(converter_command(converter, pdf, style.path(), url, output));
    if (!a.ended || !fs::exists(output)) std::printf("  attempt %d did not end with a PDF\n", i);
    if (i < 0) continue;
    seconds.push_back(a.seconds);
    shares_wall.push_back(a.check_wall / a.seconds * 100);
    shares_cpu.push_back(a.check_cpu / a.seconds * 100);
    if (a.checks > 0) per_check_us.push_back(a.check_wall / a.checks * 1e6);
    checks += a.checks;
    peak = std::max(peak, a.peak_mib);
    cpu += a.cpu_used;
  }
  const Figures time = figures_of(seconds);
  std::printf("attempt:            median %.3f s, mean %.3f s\n", time.median, time.mean);
  std::printf("checks:             %.1f an attempt, median %.0f us each (wall)\n",
              static_cast<double>(checks) / kArticleRuns, figures_of(per_check_us).median);
  std::printf(
      "cost of the checks: median %.3f %% of the attempt's time (wall), %.3f %% (processor)"
      " (target <= 1 %%)\n",
      figures_of(shares_wall).median, figures_of(shares_cpu).median);
  std::printf(
      "the tree:           peak %.0f MiB (resident sum), %.2f s processor time"
      " an attempt (bounds 1024 MiB, 60 s)\n",
      peak, cpu / kArticleRuns);
}

// `varrowen save URL` run in `work`, its standard error kept in a file; the tree (the program
// with the converter below it) sampled until it ends.
struct SaveRun {
  double seconds = 0;
  double peak_mib = 0;     // the tree's proportional set size, sampled every 20 ms
  double max_rss_mib = 0;  // the largest single process's peak resident size
  double cpu_seconds = 0;  // processor time of the program and its converters
  int status = -1;
  std::string standard_error;
};

SaveRun run_save(const std::string& url, const fs::path& work) {
  SaveRun run;
  const fs::path err = work / "stderr.txt";
  const std::string program = VARROWEN_EXECUTABLE;
  const auto start = bench::Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || err_fd < 0 || chdir(work.c_str()) != 0) _exit(126);
    // A safety net should the watch fail: the converter inherits this address-space limit,
    // and runs out of it long before the machine runs out of memory.
    const rlimit address_space{rlim_t{8} << 30, rlim_t{8} << 30};
    setrlimit(RLIMIT_AS, &address_space);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err_fd, 2);
    execl(program.c_str(), program.c_str(), "save", url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  std::uint64_t peak = 0;
  for (;;) {
    // Not reaped yet while this answers 0, so the pid is still the program's.
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    peak = std::max(peak, proportional_memory(measure_process_tree(pid).members));
    std::this_thread::sleep_for(20ms);
  }
  run.seconds = bench::seconds_since(start);
  run.peak_mib = static_cast<double>(peak) / kMiB;
  run.max_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.standard_error = file_bytes(err);
  return run;
}

// What the converter is served: the program's own title read gets an ordinary page (so that
// the page is attempted at all), the converter the hostile one.
FixtureReply hostile_or_plain(const RecordedRequest& request, const FixtureReply& hostile) {
  const auto agent = request.headers.find("user-agent");
  if (agent != request.headers.end() && agent->second.find("wkhtmltopdf") != std::string::npos)
    return hostile;
  FixtureReply plain;
  plain.body = "<html><head><title>Hostile page</title></head><body><p>x</p></body></html>";
  return plain;
}

void hostile_figures(const std::string& only) {
  using namespace bench;
  struct Page {
    const char* name;
    FixtureReply reply;
  };
  std::vector<Page> pages(3);
  pages[0].name = "allocating";
  pages[0].reply.body =
      "<html><body><script>var kept = []; for (;;) { var a = new Array(1048576);"
      " for (var i = 0; i < a.length; i++) a[i] = i + 0.5; kept.push(a); }</script></body></html>";
  pages[1].name = "gzip-512MiB";
  const std::string paragraph =
      "<p>A paragraph repeated until the page is half a gigabyte long.</p>\n";
  pages[1].reply.body =
      gzip_of_repeated(paragraph, 512L * 1024 * 1024 / static_cast<long>(paragraph.size()));
  pages[1].reply.headers.emplace_back("Content-Encoding", "gzip");
  // Spelt so that the server does not compress the body a second time (see the tests).
  pages[1].reply.content_type = "Text/html; charset=utf-8";
  pages[2].name = "spinning";
  pages[2].reply.body = "<html><body><script>for (;;) {}</script></body></html>";

  FixtureServer server(FixtureServer::Scheme::http);
  std::printf(
      "hostile pages through `varrowen save` with the default bounds (1024 MiB, 60 s"
      " processor time, 300 s), three attempts each\n");
  std::printf(
      "  acceptance: peak <= 1.2 GB (1144 MiB); the spinning page given up within"
      " 3 x (60 s + a few)\n");
  for (const Page& page : pages) {
    if (!only.empty() && only != page.name) continue;
    server.serve(std::string("/") + page.name, [&page](const RecordedRequest& request) {
      return hostile_or_plain(request, page.reply);
    });
    TempDir work;
    const SaveRun run = run_save(server.base_url() + "/" + page.name, work.path());
    std::printf(
        "%-12s given up after %.1f s (%.1f s processor time), exit status %d, tree peak %.0f MiB,"
        " largest process %.0f MiB resident (load %s)\n",
        page.name, run.seconds, run.cpu_seconds, run.status, run.peak_mib, run.max_rss_mib,
        load_average().c_str());
    std::string rest = run.standard_error;
    for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1))
      if (rest.compare(0, 10, "converter:") == 0)
        std::printf("    %s\n", rest.substr(0, end).c_str());
  }
}

}  // namespace

}  // namespace varrowen

int main(int argc, char** argv) {
  using namespace varrowen;
  const std::string what = argc > 1 ? argv[1] : "all";
  std::printf("attempt bounds bench; load before: %s\n", bench::load_average().c_str());
  if (what == "article" || what == "all") article_figures();
  if (what == "hostile" || what == "all") hostile_figures("");
  if (what == "allocating" || what == "gzip-512MiB" || what == "spinning") hostile_figures(what);
  std::printf("load after: %s\n", bench::load_average().c_str());
  return 0;
}
