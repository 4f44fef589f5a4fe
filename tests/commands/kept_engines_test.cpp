#include "commands/kept_engines.h"

#include <gtest/gtest.h>

#include "commands/app_state.h"
#include "support/loopback_app.h"

namespace varrowen {

namespace {

using namespace std::chrono_literals;

// The kept engines serve one command at a time, the next one too, and none once closed: a
// command that finds them lent or closed has engines of its own.
TEST(KeptEnginesTest, LentToOneCommandAtATime) {
  LoopbackApp setup;
  setup.start_with(Settings{});
  KeptEngines kept(setup.app->engines_setup, setup.app->trust(), 300s);
  const PageEngines* kept_engines = nullptr;
  {
    const CommandContext first(*setup.app, setup.pane, setup.entries, &kept);
    const CommandContext second(*setup.app, setup.pane, setup.entries, &kept);
    EXPECT_NE(&first.engines, &second.engines) << "a command while another runs";
    kept_engines = &first.engines;
  }
  {
    const CommandContext next(*setup.app, setup.pane, setup.entries, &kept);
    EXPECT_EQ(&next.engines, kept_engines) << "the next command";
  }
  kept.close();
  EXPECT_FALSE(kept.lend().has_value()) << "once closed";
}

}  // namespace

}  // namespace varrowen
