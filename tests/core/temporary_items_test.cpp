#include "core/temporary_items.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/env_override.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test makes its items in a temporary folder of its own.
class TemporaryItemsTest : public ::testing::Test {
 protected:
  TempDir tmp_;
  EnvOverride private_tmp_{"TMPDIR", tmp_.path().string()};
  TemporaryItems items_;
};

bool write_text(int fd, const std::string& text) {
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

TEST_F(TemporaryItemsTest, ArePrivateAndGoWithTheirOwners) {
  std::optional<TemporaryItem> file =
      items_.make_file("style-XXXXXX.css", [](int fd) { return write_text(fd, "p {}"); });
  std::optional<TemporaryItem> folder = items_.make_folder("browser-XXXXXX");
  const fs::path file_path = file->path();
  const fs::path folder_path = folder->path();
  EXPECT_EQ(file_path.parent_path(), tmp_.path());
  EXPECT_TRUE(file_path.filename().string().starts_with("style-"));
  EXPECT_EQ(file_path.extension(), ".css");
  EXPECT_EQ(file_bytes(file_path), "p {}");
  EXPECT_EQ(fs::status(file_path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(folder_path.parent_path(), tmp_.path());
  EXPECT_EQ(fs::status(folder_path).permissions(), fs::perms::owner_all);

  // The owner may move it: only the last one removes it, with all it holds.
  TemporaryItem moved = std::move(*folder);
  folder.reset();
  EXPECT_TRUE(fs::is_directory(folder_path));
  write_file(folder_path / "cookies", "held");
  moved = TemporaryItem();
  file.reset();
  EXPECT_TRUE(names_in(tmp_.path()).empty());
}

TEST_F(TemporaryItemsTest, AFileNotWrittenWholeIsNotMade) {
  EXPECT_THROW(items_.make_file("style-XXXXXX.css", [](int) { return false; }), std::system_error);
  EXPECT_THROW(items_.make_file("style-XXXXXX.css",
                                [](int) -> bool { throw std::runtime_error("no memory"); }),
               std::runtime_error);
  EXPECT_TRUE(names_in(tmp_.path()).empty());
}

// The end removes what the owners left, made before it in any thread, and none is made after
// it; an owner that unwinds later removes nothing that is no longer its own.
TEST_F(TemporaryItemsTest, TheEndRemovesWhatIsLeftAndRefusesNewOnes) {
  std::atomic<int> made{0};
  std::vector<std::vector<TemporaryItem>> kept(3);
  std::vector<std::thread> makers;
  for (auto& mine : kept) {
    makers.emplace_back([this, &mine, &made] {
      try {
        for (;;) {
          mine.push_back(made % 2 == 0 ? items_.make_folder("browser-XXXXXX")
                                       : items_.make_file("s-XXXXXX", [](int) { return true; }));
          ++made;
        }
      } catch (const std::system_error&) {
        // The end has come.
      }
    });
  }
  while (made < 30) std::this_thread::yield();
  items_.remove_all();
  for (std::thread& maker : makers) maker.join();
  EXPECT_TRUE(names_in(tmp_.path()).empty()) << "of " << made << " made";
  EXPECT_THROW(items_.make_folder("browser-XXXXXX"), std::system_error);

  fs::path abandoned;
  for (const auto& mine : kept)
    if (!mine.empty()) abandoned = mine.front().path();
  write_file(abandoned, "another program's file of the same name");
  kept.clear();
  EXPECT_TRUE(fs::exists(abandoned));
}

// The end looks again at the folders it removed only while their writers may still be at work:
// with no folder, or writers already gone, it does not wait at all; it stops at the limit.
TEST_F(TemporaryItemsTest, TheEndWaitsOnlyWhileAFolderMayBeWrittenAnew) {
  constexpr int kNever = INT_MAX;
  struct Case {
    const char* name;
    bool file = false;
    bool folder = false;
    int writers_end_after = 0;  // rounds of waiting
    int rounds = 0;
  };
  const Case cases[] = {
      {.name = "nothing left", .writers_end_after = kNever, .rounds = 0},
      {.name = "only a file", .file = true, .writers_end_after = kNever, .rounds = 0},
      {.name = "writers gone", .folder = true, .writers_end_after = 0, .rounds = 0},
      {.name = "a late writer", .folder = true, .writers_end_after = 3, .rounds = 3},
      {.name = "writers never end", .folder = true, .writers_end_after = kNever, .rounds = 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryItems items;
    std::optional<TemporaryItem> file, folder;
    if (c.file) file = items.make_file("s-XXXXXX", [](int) { return true; });
    if (c.folder) folder = items.make_folder("browser-XXXXXX");
    int rounds = 0;
    std::chrono::milliseconds waited{0};
    LookAgain look;
    look.writers_ended = [&] { return rounds >= c.writers_end_after; };
    look.interval = 20ms;
    look.limit = 1000ms;
    // A writer still dying makes the folder anew while the end waits.
    look.sleep = [&](std::chrono::milliseconds step) {
      ++rounds;
      waited += step;
      if (!folder) return;
      fs::create_directory(folder->path());
      write_file(folder->path() / "last", "written late");
    };
    items.remove_all(look);
    EXPECT_EQ(rounds, c.rounds);
    EXPECT_LE(waited, look.limit);
    EXPECT_TRUE(names_in(tmp_.path()).empty());
  }
}

}  // namespace

}  // namespace varrowen
