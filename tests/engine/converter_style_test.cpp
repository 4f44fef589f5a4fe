#include "engine/converter_style.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/env_override.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

// The program's end removes the style files of attempts that will never unwind, and none is
// made after it; an attempt that unwinds later removes nothing that is no longer its own.
TEST(ConverterStyleFile, TheEndOfTheProgramRemovesEveryLiveOne) {
  TempDir tmp;
  const EnvOverride private_tmp("TMPDIR", tmp.path().string());
  std::optional<ConverterStyleFile> ended_normally(std::in_place, fs::path());
  std::optional<ConverterStyleFile> abandoned(std::in_place, fs::path());
  const fs::path abandoned_path = abandoned->path();
  ASSERT_EQ(abandoned_path.parent_path(), tmp.path());
  EXPECT_EQ(fs::status(abandoned_path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  ended_normally.reset();
  EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{abandoned_path.filename().string()});

  temporary_items().remove_all();
  EXPECT_TRUE(names_in(tmp.path()).empty());
  const ConverterStyleFile too_late{fs::path()};
  EXPECT_TRUE(too_late.path().empty());
  EXPECT_TRUE(names_in(tmp.path()).empty());

  write_file(abandoned_path, "another program's file of the same name");
  abandoned.reset();
  EXPECT_TRUE(fs::exists(abandoned_path));
}

}  // namespace

}  // namespace varrowen
