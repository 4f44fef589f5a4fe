// What hostile answers cost the parsers: a small gzip answer that inflates to 64 MB of <br>
// tags, read for its title over loopback (peak memory and time), and a JSONP answer whose
// long callback name almost matches everywhere (time). Figures only; the tests judge.
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "saver/title_reader.h"
#include "search/jsonp.h"

namespace {

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// `repeat` copies of `piece`, gzip-compressed a block at a time, so the inflated text is never
// held here.
std::string gzip_of_repeated(const std::string& piece, long repeat) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string block;
  for (int i = 0; i < 16384; ++i) block += piece;
  const long per_block = 16384;
  std::string out;
  char buffer[65536];
  for (long done = 0; done < repeat;) {
    const long count = std::min(per_block, repeat - done);
    done += count;
    stream.next_in = reinterpret_cast<Bytef*>(block.data());
    stream.avail_in = static_cast<uInt>(static_cast<size_t>(count) * piece.size());
    const int flush = done == repeat ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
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
