#include "process/path_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/scope_exit.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// Folders named relative to the working folder, the way a PATH may hold them: what is found is
// absolute all the same, so that it stays right once the working folder changes.
TEST(FindOnPathTest, TheFirstRunnableFileAsAnAbsolutePath) {
  const TempDir root;
  const auto runnable = [&](const fs::path& file) {
    fs::create_directories(file.parent_path());
    write_file(file, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
  };
  fs::create_directories(root.path() / "empty");
  fs::create_directories(root.path() / "not_runnable");
  write_file(root.path() / "not_runnable" / "tool", "#!/bin/sh\n");
  fs::create_directories(root.path() / "a_folder" / "tool");
  runnable(root.path() / "first" / "tool");
  runnable(root.path() / "second" / "tool");
  runnable(root.path() / "tool");  // in the working folder itself

  struct Case {
    const char* name;
    const char* path;
    std::optional<fs::path> found;
  };
  const Case cases[] = {
      {"the first that runs", "empty:not_runnable:a_folder:first:second",
       root.path() / "first" / "tool"},
      {"empty entries passed over", "::second:", root.path() / "second" / "tool"},
      {"the working folder is not searched", ":", std::nullopt},
      {"none", "empty:not_runnable", std::nullopt},
  };
  const fs::path before = fs::current_path();
  fs::current_path(root.path());
  const ScopeExit back([&before]() noexcept {
    std::error_code error;
    fs::current_path(before, error);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EnvOverride path("PATH", c.path);
    EXPECT_EQ(find_on_path("tool"), c.found);
  }
}

}  // namespace

}  // namespace varrowen
