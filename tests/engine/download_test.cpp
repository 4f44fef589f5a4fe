// A page that leads the real Chromium to a download, or to an answer with nothing to show:
// nothing of it is written outside our own temporary files and the output folder, and the
// attempt ends at once, saying why.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "core/verbosity.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"
#include "support/verbose_attempts.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What a download would have left under `dir`: the download folder, a file of the download's
// name or of one in progress, or any file as big as the download. (The browser keeps files of
// its own in its home, such as its crash reporter's settings.)
std::set<std::string> download_traces(const fs::path& dir, std::uintmax_t download_bytes) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "Downloads" || name.starts_with("big") || name.ends_with(".crdownload") ||
        (entry.is_regular_file() && entry.file_size() >= download_bytes)) {
      found.insert(fs::relative(entry.path(), dir).string());
    }
  }
  return found;
}

TEST(ChromiumDownloadTest, ADownloadOrNothingToShowFailsTheAttemptAtOnceAndWritesNothing) {
  // The browser inherits our environment: its home, download folder and temporary folder are
  // the test's, where anything it saved would show.
  TempDir home, tmp, out;
  const EnvOverride home_env("HOME", home.path().string());
  const EnvOverride downloads("XDG_DOWNLOAD_DIR", (home.path() / "Downloads").string());
  const EnvOverride config("XDG_CONFIG_HOME", (home.path() / ".config").string());
  const EnvOverride tmpdir("TMPDIR", tmp.path().string());

  FixtureServer site(FixtureServer::Scheme::http);
  FixtureReply big;
  const std::size_t download_bytes = std::size_t{4} << 20;
  big.body = std::string(download_bytes, 'x');
  big.content_type = "application/octet-stream";
  big.headers = {{"Content-Disposition", "attachment; filename=\"big.bin\""}};
  site.serve("/big.bin", big);
  FixtureReply page;
  page.body =
      "<html><head><title>p</title></head><body><p>PageBeforeTheDownload</p>"
      "<script>location.href = '/big.bin';</script></body></html>";
  site.serve("/sends-on", page);
  FixtureReply nothing;
  nothing.status = 204;
  nothing.content_type = "";
  site.serve("/nothing", nothing);
  page.body =
      "<html><head><title>p</title></head><body><p>PageBeforeNothing</p>"
      "<script>location.href = '/nothing';</script></body></html>";
  site.serve("/sends-on-to-nothing", page);

  struct Case {
    const char* name;
    std::string path;
    const char* cause;  // in the attempt's line
  };
  const Case cases[] = {
      {"the page's script sends the browser on", "/sends-on", "download"},
      {"the address itself is a download", "/big.bin", "download"},
      {"the page's script sends the browser on to no content", "/sends-on-to-nothing",
       "nothing to show"},
  };
  EngineSetup settings;
  settings.search_dir = tmp.path() / "none";
  settings.engine.choice = EngineChoice::chromium;
  // Only a guard against hanging: a download must not cost the attempt its time.
  settings.engine.time_limit = 120s;
  {
    PageEngines engines(settings, {});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Every attempt alike: the browser that refused the first goes on refusing.
      for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const auto started = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(convert_page(engines, site.base_url() + c.path, out.path(), "p.pdf", "P"));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.cause), std::string::npos) << said;
        EXPECT_LT(std::chrono::steady_clock::now() - started, settings.engine.time_limit / 2);
        EXPECT_EQ(download_traces(home.path(), download_bytes), std::set<std::string>{});
        EXPECT_EQ(names_in(out.path()), std::set<std::string>{});
      }
    }
  }
  // Once the browser's profile is gone with the command: in the profile, the browser may keep
  // what it fetched.
  EXPECT_EQ(download_traces(tmp.path(), download_bytes), std::set<std::string>{});
}

}  // namespace

}  // namespace varrowen
