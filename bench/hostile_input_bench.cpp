// What hostile answers cost the parsers: a small gzip answer that inflates to 64 MB of <br>
// tags, read for its title over loopback (peak memory and time), and a JSONP answer whose
// long callback name almost matches everywhere (time). Figures only; the tests judge.
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "saver/title_reader.h"
#include "search/jsonp.h"
#include "support/gzip_bomb.h"

namespace {

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  using namespace bench;
  Setup setup;
  std::printf("hostile input bench, load before: %s\n", load_average().c_str());

  constexpr long kTags = 16'000'000;  // 64,000,000 bytes inflated, under the 64 MiB limit
  FixtureReply reply;
  reply.body = gzip_of_repeated("<br>", kTags);
  reply.headers.emplace_back("Content-Encoding", "gzip");
  setup.server.serve("/bomb", reply);
  CommandContext ctx(*setup.app, setup.pane, setup.entries);

  const long rss_before = peak_rss_kb();
  const auto start = Clock::now();
  const auto title = read_title(ctx.http, setup.app->headers(), setup.url("/bomb"), true);
  const double seconds = seconds_since(start);
  std::printf(
      "gzip answer of %zu bytes inflating to %ld bytes of <br>: title %s, %.2f s, "
      "peak RSS %.1f MB (%.1f MB before the read)\n",
      reply.body.size(), kTags * 4, title ? "found" : "none", seconds,
      static_cast<double>(peak_rss_kb()) / 1024, static_cast<double>(rss_before) / 1024);

  for (const size_t name_length : {size_t{100'000}, size_t{1'000'000}}) {
    const std::string near_miss = std::string(name_length - 1, 'a') + "b";
    const std::string answer = std::string(name_length, 'a') + "(" + near_miss + near_miss;
    const auto jsonp_start = Clock::now();
    const std::string unwrapped = unwrap_jsonp(answer);
    std::printf("JSONP answer of %.1f MB with an almost-matching name: %.3f s (%zu bytes left)\n",
                static_cast<double>(answer.size()) / 1e6, seconds_since(jsonp_start),
                unwrapped.size());
  }
}
