// What hostile answers cost: a small gzip answer that inflates to 64 MB of <br> tags, read for
// its title over loopback (peak memory and time); a JSONP answer whose long callback name
// almost matches everywhere (time); and a gzip result page of 62 MiB of result links, read the
// way the link collector read it before (whole body, whole tree, XPath) and as `varrowen search`
// reads it now, with a result page near its 4 MiB bound beside it. Figures only; the tests
// judge.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "saver/title_reader.h"
#include "search/jsonp.h"
#include "support/gzip_bomb.h"
#include "support/html_document.h"
#include "support/temp_dir.h"
#include "text/utf8.h"
#include "web/charset.h"
#include "web/html_child_attributes.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// What the process holds now, in MB.
double current_rss_mb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident * sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A result link as the site lists it, 88 bytes.
const std::string kResultLink =
    "<div class=\"limit_width\"><a href=\"https://blog.csdn.net/u/article/details/1\">x</a></div>";

struct Run {
  double seconds = 0;
  double peak_mb = 0;
  int status = -1;
};

// Runs `work` in a child process, whose peak memory is its own; its exit status is what
// `work` returns.
Run in_child(const std::function<int()>& work) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {bench::seconds_since(start), static_cast<double>(usage.ru_maxrss) / 1024,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Runs argv in `cwd` with standard output to `out` and standard error to `err`.
Run run_program(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& out,
                const fs::path& err) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return in_child([&] {
    const int null = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || out_fd < 0 || err_fd < 0 || chdir(cwd.c_str()) != 0) return 126;
    dup2(null, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execv(args[0], args.data());
    return 127;
  });
}

std::string first_line_of(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

int lines_of(const fs::path& file) {
  std::ifstream in(file);
  int count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

void title_bomb(bench::Setup& setup) {
  constexpr long kTags = 16'000'000;  // 64,000,000 bytes inflated, under the 64 MiB limit
  FixtureReply reply;
  reply.body = gzip_of_repeated("<br>", kTags);
  reply.headers.emplace_back("Content-Encoding", "gzip");
  setup.server.serve("/bomb", reply);
  CommandContext ctx(*setup.app, setup.pane, setup.entries);

  const long rss_before = peak_rss_kb();
  const auto start = Clock::now();
  const auto title =
      read_title(ctx.http, setup.app->headers(), setup.url("/bomb"), MayBeLocal::yes, true);
  const double seconds = bench::seconds_since(start);
  std::printf(
      "gzip answer of %zu bytes inflating to %ld bytes of <br>: title %s, %.2f s, "
      "peak RSS %.1f MB (%.1f MB before the read)\n",
      reply.body.size(), kTags * 4, title ? "found" : "none", seconds,
      static_cast<double>(peak_rss_kb()) / 1024, static_cast<double>(rss_before) / 1024);
}

void jsonp_near_misses() {
  for (const size_t name_length : {size_t{100'000}, size_t{1'000'000}}) {
    const std::string near_miss = std::string(name_length - 1, 'a') + "b";
    const std::string answer = std::string(name_length, 'a') + "(" + near_miss + near_miss;
    const auto start = Clock::now();
    const std::string unwrapped = unwrap_jsonp(answer);
    std::printf("JSONP answer of %.1f MB with an almost-matching name: %.3f s (%zu bytes left)\n",
                static_cast<double>(answer.size()) / 1e6, bench::seconds_since(start),
                unwrapped.size());
  }
}

void hostile_result_page() {
  FixtureServer server;
  constexpr long kHugeLinks = 740'000;  // 65.1 MB (62.1 MiB) inflated
  FixtureReply huge;
  huge.body = gzip_of_repeated(kResultLink, kHugeLinks);
  huge.headers.emplace_back("Content-Encoding", "gzip");

  // Near the bound, with links to a page on the server, so that `search` lists their titles.
  constexpr long kNearLinks = 50'000;
  const std::string link =
      "<div class=\"limit_width\"><a href=\"" + server.base_url() + "/article\">x</a></div>";
  FixtureReply near;
  near.body = gzip_of_repeated(link, kNearLinks);
  near.headers.emplace_back("Content-Encoding", "gzip");
  // The site search answers with one page or the other.
  std::atomic<bool> huge_page{true};
  server.serve("/so/search/s.do", [&](const RecordedRequest&) { return huge_page ? huge : near; });
  server.serve(
      "/article",
      FixtureReply{200, bench::article_page("结果-CSDN博客", 2), "text/html; charset=utf-8", {}});

  std::printf("hostile result page: %zu bytes of gzip inflating to %ld bytes, %ld links\n",
              huge.body.size(), kHugeLinks * static_cast<long>(kResultLink.size()), kHugeLinks);

  // A forked child starts with the pages of its parent, so each peak below is an upper bound.
  std::printf("  (each child's peak includes the %.1f MB the bench holds when it forks)\n",
              current_rss_mb());
  // Before: the whole page downloaded (up to 64 MiB), decoded, parsed into one tree and
  // selected by XPath.
  const Run before = in_child([&] {
    HttpClient http(TrustedAuthorities::with_extra_file(server.ca_file()));
    const HttpResponse page = http.get(server.base_url() + "/so/search/s.do", MayBeLocal::yes, {},
                                       std::chrono::seconds(60));
    const std::string text = decode_to_utf8(page.body, charset_from_meta(page.body));
    const auto links = HtmlDocument(text).select("//div[@class='limit_width']/a/@href");
    return links.size() == static_cast<std::size_t>(kHugeLinks) ? 0 : 1;
  });
  std::printf("  before (whole tree): %.2f s, peak RSS %.1f MB, %s\n", before.seconds,
              before.peak_mb, before.status == 0 ? "every link taken" : "links missing");

  // A page at the bound, parsed whole and streamed, in memory (no download).
  std::string at_bound;
  for (int i = 0; i < 45'000; ++i) at_bound += kResultLink;
  const Run whole_tree = in_child([&] {
    return HtmlDocument(at_bound).select("//div[@class='limit_width']/a/@href").size() == 45'000
               ? 0
               : 1;
  });
  const Run streamed = in_child([&] {
    constexpr ChildAttributeQuery kResultLinks{"div", "limit_width", "a", "href"};
    return select_child_attributes(at_bound, kResultLinks, 1000).values.size() == 1000 ? 0 : 1;
  });
  std::printf(
      "  a page of %zu bytes, 45,000 links: whole tree %.3f s, peak RSS %.1f MB; streamed to "
      "the cap %.3f s, peak RSS %.1f MB (both with the page in memory)\n",
      at_bound.size(), whole_tree.seconds, whole_tree.peak_mb, streamed.seconds, streamed.peak_mb);

  TempDir work;
  std::ofstream(work.path() / "varrowen.ini")
      << "[search]\nsearch_origin = " << server.base_url()
      << "\nsite_search_api = off\n[network]\nca_bundle = " << server.ca_file() << "\n";
  for (const char* which : {"huge", "near"}) {
    huge_page = which == std::string("huge");
    const fs::path out = work.path() / "out.txt";
    const fs::path err = work.path() / "err.txt";
    const Run after = run_program({VARROWEN_EXECUTABLE, "search", "k", "1"}, work.path(), out, err);
    std::printf(
        "  varrowen search, %s page: %.2f s, peak RSS %.1f MB, exit %d, %d lines listed; "
        "standard error: %s\n",
        which, after.seconds, after.peak_mb, after.status, std::max(0, lines_of(out) - 1),
        first_line_of(err).c_str());
  }
}

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  using namespace bench;
  std::printf("hostile input bench, load before: %s\n", load_average().c_str());
  {
    Setup setup;
    title_bomb(setup);
  }
  jsonp_near_misses();
  hostile_result_page();
  std::printf("load after: %s\n", load_average().c_str());
}
