#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "core/unique_fd.h"
#include "engine/page_engines.h"
#include "pdf/whole_pdf.h"
#include "support/env_override.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

namespace varrowen {

// The suites that run one table under each engine.
enum class Engine { wkhtmltopdf, chromium };

inline EngineChoice choice_of(Engine engine) {
  return engine == Engine::chromium ? EngineChoice::chromium : EngineChoice::wkhtmltopdf;
}

inline std::string engine_name(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::chromium ? "chromium" : "wkhtmltopdf";
}

// Settings that save with Chromium alone, found on the PATH (`empty_dir` is searched first and
// holds nothing), each attempt bounded by `time_limit`.
inline EngineSetup chromium_alone(const std::filesystem::path& empty_dir,
                                  std::chrono::seconds time_limit) {
  EngineSetup settings;
  settings.search_dir = empty_dir;
  settings.engine.choice = EngineChoice::chromium;
  settings.engine.time_limit = time_limit;
  return settings;
}

// Whether `file` holds a whole PDF by the saver's own judge.
inline bool whole_pdf_at(const std::filesystem::path& file) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  return fd && is_whole_pdf(fd.get());
}

// A table of pages served on loopback over plain HTTP, saved under one engine (the case is
// skipped where wkhtmltopdf is not installed), with the browser's temporary files in a folder
// of the test's.
class BothEnginesTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::wkhtmltopdf && !find_converter(empty_.path())) {
      GTEST_SKIP() << "wkhtmltopdf is not installed here: its cases are skipped";
    }
    ASSERT_TRUE(GetParam() == Engine::wkhtmltopdf || find_browser(empty_.path()))
        << "chromium must be on the PATH";
    settings_.search_dir = empty_.path();
    settings_.engine.choice = choice_of(GetParam());
    // wkhtmltopdf cannot find a page's article: both engines print the page as it is laid out.
    settings_.reader = ReaderView::whole;
    // Only a guard against hanging: every case is saved in a few seconds.
    settings_.engine.time_limit = std::chrono::seconds(60);
  }

  // Serves `html` at `path`; gives the page's address.
  std::string served(const std::string& path, const std::string& html) {
    FixtureReply reply;
    reply.body = html;
    site_.serve(path, reply);
    return site_.base_url() + path;
  }

  TempDir empty_;
  TempDir out_;
  TempDir tmp_;
  EnvOverride tmpdir_{"TMPDIR", tmp_.path().string()};
  FixtureServer site_{FixtureServer::Scheme::http};
  EngineSetup settings_;
};

}  // namespace varrowen
