#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "commands/kept_engines.h"
#include "commands/output_folder_lock.h"
#include "commands/progress.h"
#include "core/entries.h"
#include "core/log_pane.h"
#include "core/program_files.h"
#include "core/settings.h"
#include "saver/converter.h"
#include "saver/failure_list.h"
#include "search/link_collector.h"
#include "web/http_client.h"

namespace varrowen {

// What lives from start-up to the end of the program, shared by every command. The settings,
// the request headers made from them, the trusted authorities and the output folder are fixed
// at construction, so these four cannot get out of step. The members below them are open:
// `engines_setup` starts as a copy of the settings' parts and may be changed before the first
// command (the command line's --format and --reader set its formats and reader view).
class AppState {
 public:
  AppState(Settings s, TrustedAuthorities t, std::filesystem::path out)
      : settings_(std::move(s)),
        headers_(make_headers(settings_.search.search_origin)),
        trust_(std::move(t)),
        output_dir_(std::move(out)),
        failures(output_dir_ / std::filesystem::path(std::string(kFailureListName))) {
    engines_setup.engine = settings_.engine;
    engines_setup.pdf = settings_.pdf;
    engines_setup.formats = settings_.output.formats;
    engines_setup.reader = settings_.output.reader;
    engines_setup.network = settings_.network;
  }

  const Settings& settings() const { return settings_; }
  const HeaderList& headers() const { return headers_; }
  const TrustedAuthorities& trust() const { return trust_; }
  const std::filesystem::path& output_dir() const { return output_dir_; }

 private:
  Settings settings_;
  HeaderList headers_;
  TrustedAuthorities trust_;
  std::filesystem::path output_dir_;  // "CSDN"

 public:
  FailureList failures;  // err_sum and the failure list
  // Held from start-up to the end of the program: other runs in the folder then leave the
  // failure list alone.
  OutputFolderLock folder_lock;
  EngineSetup engines_setup;
  // For tests alone: where the commands' HTTP clients take names to lead, and which addresses
  // for ones on the internet (HttpTestSeam); never from the settings or the environment.
  HttpTestSeam http_seam;
  std::chrono::milliseconds batch_pause{1000};  // after every page of a batch
  // How a batch waits out its pause; a test records the pauses instead of waiting.
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds length) {
    std::this_thread::sleep_for(length);
  };
};

// What one command runs with: the shared state, the window's pane and entries (or a test's),
// an HTTP client of its own so that its requests reuse connections, and page engines, so that a
// browser started for its first page serves its later ones: the window's kept engines when
// they are free, so that the browser serves the window's next commands too, else engines of
// its own, whose browser dies when it ends.
struct CommandContext {
  CommandContext(AppState& a, LogPane& p, Entries& e) : CommandContext(a, p, e, nullptr) {}
  // `kept` may be null; it must outlive this.
  CommandContext(AppState& a, LogPane& p, Entries& e, KeptEngines* kept)
      : app(a),
        pane(p),
        entries(e),
        http(a.trust(), a.http_seam),
        loan_(kept ? kept->lend() : std::nullopt),
        engines(loan_ ? loan_->engines() : own_.emplace(a.engines_setup, a.trust()).engines),
        batch(a.settings().batch) {}

  SearchSession search() { return {http, app.headers(), app.settings().search}; }

  AppState& app;
  LogPane& pane;
  Entries& entries;
  HttpClient http;

 private:
  // Before `engines`, which is one of them.
  std::optional<KeptEngines::Loan> loan_;
  std::optional<EnginesInPlace> own_;

 public:
  PageEngines& engines;
  ProgressObserver* progress = nullptr;  // none in the window
  BatchSettings batch;                   // the settings' own, unless the command line asks for more
};

}  // namespace varrowen
