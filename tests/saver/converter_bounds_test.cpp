// Hostile pages through the real engines: each attempt is killed at the bound it passes,
// and fails with that bound as its cause.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <optional>

#include "core/verbosity.h"
#include "saver/converter.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/gzip_bomb.h"
#include "support/temp_dir.h"

namespace varrowen {

using namespace std::chrono_literals;

namespace {

// A script that keeps every array it makes: 8 MiB more each round, without end.
const char* const kAllocatingPage =
    "<html><body><p>allocating</p><script>var kept = [];"
    "for (;;) { var a = new Array(1048576); for (var i = 0; i < a.length; i++) a[i] = i + 0.5;"
    " kept.push(a); }</script></body></html>";

const char* const kSpinningPage =
    "<html><body><p>spinning</p><script>for (;;) {}</script></body></html>";

// 512 MiB of paragraphs in under 2 MiB on the wire.
FixtureReply gzip_bomb_page() {
  const std::string paragraph =
      "<p>A paragraph repeated until the page is half a gigabyte long.</p>\n";
  FixtureReply reply;
  reply.body =
      gzip_of_repeated(paragraph, 512L * 1024 * 1024 / static_cast<long>(paragraph.size()));
  reply.headers.emplace_back("Content-Encoding", "gzip");
  // The server compresses text/* replies once more for a client that accepts gzip (as the
  // converter does); media types are case-insensitive, and this spelling it leaves alone.
  reply.content_type = "Text/html; charset=utf-8";
  return reply;
}

// Belt and braces while these pages run: should the watch fail, the engine (which inherits
// the limit) runs out of address space long before the machine runs out of memory. Not under
// AddressSanitizer, whose shadow memory alone is terabytes of address space.
class AddressSpaceGuard {
 public:
  explicit AddressSpaceGuard(rlim_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    (void)bytes;
#else
    getrlimit(RLIMIT_AS, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = std::min(bytes, saved_.rlim_max);
    setrlimit(RLIMIT_AS, &limit);
#endif
  }
  AddressSpaceGuard(const AddressSpaceGuard&) = delete;
  AddressSpaceGuard& operator=(const AddressSpaceGuard&) = delete;
  ~AddressSpaceGuard() {
    if (saved_.rlim_max != 0) setrlimit(RLIMIT_AS, &saved_);
  }

 private:
  rlimit saved_{};
};

// Each engine with the memory bound it is tested under: a browser's own processes come to a
// few hundred MiB before any page, wkhtmltopdf to some 80.
struct Engine {
  const char* name;
  EngineChoice engine;
  bool found;
  std::uint64_t memory_mib;
};

class ConverterBoundsTest : public testing::TestWithParam<Engine> {};

TEST_P(ConverterBoundsTest, HostilePageFailsItsAttemptAtTheBoundItPasses) {
  const Engine& engine = GetParam();
  if (!engine.found) GTEST_SKIP() << engine.name << " is not installed here";
  struct Case {
    const char* name;
    FixtureReply reply;
    std::chrono::seconds cpu;
    std::string cause;
  };
  FixtureReply allocating;
  allocating.body = kAllocatingPage;
  FixtureReply spinning;
  spinning.body = kSpinningPage;
  const std::string memory_reached =
      "memory limit " + std::to_string(engine.memory_mib) + " MiB reached";
  const Case cases[] = {
      {"script allocating in a loop", allocating, 60s, memory_reached},
      {"gzip page of 512 MiB", gzip_bomb_page(), 60s, memory_reached},
      {"spinning script", spinning, 3s, "processor time limit 3 s reached"},
  };
  FixtureServer site(FixtureServer::Scheme::http);
  TempDir out;
  // A browser reserves far more address space than it uses: only wkhtmltopdf runs under the
  // address-space guard, the browser under the watch alone.
  std::optional<AddressSpaceGuard> guard;
  if (engine.engine == EngineChoice::wkhtmltopdf) guard.emplace(rlim_t{8} << 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.serve("/page", c.reply);
    EngineSetup settings;
    settings.search_dir = out.path();
    settings.engine.choice = engine.engine;
    settings.engine.memory_limit_mib = engine.memory_mib;
    settings.engine.cpu_limit = c.cpu;
    settings.engine.time_limit = 120s;  // a hang guard only
    set_verbosity(Verbosity::verbose);  // every failed attempt says why at once
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        convert_page(settings, site.base_url() + "/page", out.path(), "hostile.pdf", "Hostile"));
    const std::string said = testing::internal::GetCapturedStderr();
    set_verbosity(Verbosity::normal);
    EXPECT_EQ(said, "converter: saving \"hostile.pdf\" failed: " + c.cause + "\n");
    EXPECT_TRUE(names_in(out.path()).empty());
  }
}

std::string engine_name(const testing::TestParamInfo<Engine>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ConverterBoundsTest,
                         testing::Values(Engine{"wkhtmltopdf", EngineChoice::wkhtmltopdf,
                                                find_converter("/nonexistent").has_value(), 256},
                                         Engine{"chromium", EngineChoice::chromium,
                                                find_browser("/nonexistent").has_value(), 1024}),
                         engine_name);

}  // namespace

}  // namespace varrowen
