/*
 * Lays out the folders once on construction, then builds the shared state on them in start_with(),
 * which replaces any earlier state, so references into the old one go stale.
 */
#include "support/loopback_app.h"

namespace varrowen {

namespace fs = std::filesystem;

LoopbackApp::LoopbackApp() {
  fs::create_directories(work.path() / "CSDN");
  fs::create_directories(work.path() / "bin");
}

void LoopbackApp::start_with(Settings settings) {
  app = std::make_unique<AppState>(std::move(settings),
                                   TrustedAuthorities::with_extra_file(server.ca_file()),
                                   work.path() / "CSDN");
  app->engines_setup.search_dir = work.path() / "bin";
}

}  // namespace varrowen
