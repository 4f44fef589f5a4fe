#pragma once

#include <memory>
#include <string>

#include "commands/app_state.h"
#include "support/fixture_server.h"
#include "support/recording_pane.h"
#include "support/temp_dir.h"

namespace varrowen {

// A loopback HTTPS server, a working folder holding the output folder "CSDN" and a converter
// folder "bin" (empty: the converter on the PATH runs until something is put there), and the
// shared state wired to them the way start-up wires it to the real sites. Shared by the test
// fixtures and the benchmarks.
class LoopbackApp {
 public:
  LoopbackApp();  // no shared state until start_with()

  // Builds the shared state anew with these settings, trusting the server's authority.
  void start_with(Settings settings);

  std::string url(const std::string& path) const { return server.base_url() + path; }

  FixtureServer server;
  TempDir work;
  std::unique_ptr<AppState> app;
  RecordingPane pane;
  FixedEntries entries;
};

}  // namespace varrowen
