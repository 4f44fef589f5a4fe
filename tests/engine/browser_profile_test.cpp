// The end of the program and a browser's profile: one binary of its own, since the end refuses
// every profile after it.
#include "engine/browser_profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "process/child_process.h"
#include "process/child_registry.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A process still running when the end removes a profile may make it anew with a last file: the
// end looks again until every child has ended, and what came back goes too.
TEST(BrowserProfile, TheEndRemovesAProfileThatALateWriterMadeAnew) {
  TempDir tmp;
  const EnvOverride private_tmp("TMPDIR", tmp.path().string());
  std::optional<BrowserProfile> abandoned(std::in_place);
  const fs::path profile = abandoned->path();
  ASSERT_EQ(profile.parent_path(), tmp.path());
  EXPECT_EQ(fs::status(profile).permissions(), fs::perms::owner_all);
  // Waits for the removal, then puts the folder back with its last file in one step, and ends.
  const std::string script =
      "while [ -d \"$0\" ]; do sleep 0.01; done; mkdir \"$0.new\" && echo late > \"$0.new/last\" "
      "&& mv \"$0.new\" \"$0\"";
  ChildProcess writer = ChildProcess::spawn({"/bin/sh", "-c", script, profile.string()});

  int rounds = 0;
  LookAgain look{.writers_ended = every_child_process_ended, .limit = 120s};
  look.sleep = [&rounds](std::chrono::milliseconds step) {
    ++rounds;
    std::this_thread::sleep_for(step);
  };
  temporary_items().remove_all(look);

  EXPECT_TRUE(writer.has_ended()) << "the end waited for the writer";
  EXPECT_EQ(writer.wait_for(10s), 0) << "it wrote its last file";
  EXPECT_FALSE(fs::exists(profile));
  EXPECT_LT(rounds, look.limit / look.interval) << "and no longer";
  EXPECT_THROW(BrowserProfile{}, std::system_error);
  EXPECT_TRUE(names_in(tmp.path()).empty());
}

}  // namespace

}  // namespace varrowen
