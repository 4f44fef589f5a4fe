#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "core/entries.h"
#include "core/log_pane.h"
#include "core/settings.h"
#include "saver/converter.h"
#include "saver/failure_list.h"
#include "web/http_client.h"

// The failure list's file name inside the output folder.
inline constexpr std::string_view kFailureListName = "未下载成功的网页.txt";

// What lives from start-up to the end of the program, shared by every command.
struct AppState {
  AppState(Settings s, TrustedAuthorities t, std::filesystem::path out)
      : settings(std::move(s)),
        headers(make_headers(settings.search)),
        trust(std::move(t)),
        output_dir(std::move(out)),
        failures(output_dir / kFailureListName) {}

  Settings settings;
  HeaderList headers;
  TrustedAuthorities trust;
  std::filesystem::path output_dir;  // "CSDN"
  FailureList failures;              // err_sum and the failure list
  ConverterSettings converter;
  std::chrono::milliseconds batch_pause{1000};  // after every page of a batch
};

// What one command runs with: the shared state, the window's pane and entries (or a test's),
// and an HTTP client of its own so that its requests reuse connections.
struct CommandContext {
  CommandContext(AppState& a, LogPane& p, Entries& e)
      : app(a), pane(p), entries(e), http(a.trust) {}
  AppState& app;
  LogPane& pane;
  Entries& entries;
  HttpClient http;
};
