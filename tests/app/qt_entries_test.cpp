/*
 * Checks that QtEntries returns the texts of three line edits exactly as typed, whether a worker
 * thread or the GUI thread asks. The fixture fills the edits on the test's thread and reads them
 * back through entries_; worker tests wait on an atomic flag before joining.
 */
#include "app/qt_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/gui_wait.h"

namespace varrowen {

namespace {

struct EntryTexts {
  std::string address, keyword, pages;
};

class QtEntriesTest : public testing::Test {
 protected:
  void type(const QString& address, const QString& keyword, const QString& pages) {
    e_1_.setText(address);
    e_key_.setText(keyword);
    e_page_.setText(pages);
  }
  EntryTexts read() { return {entries_.page_address(), entries_.keyword(), entries_.page_count()}; }

  QLineEdit e_1_, e_key_, e_page_;
  // Takes the addresses of the edits, so they must stay declared before it.
  QtEntries entries_{&e_1_, &e_key_, &e_page_};
};

TEST_F(QtEntriesTest, WorkerReadsTheTextsAsTyped) {
  type("  https://example.test/a b  ", " ctf writeup 中文 ", "\t2 ");
  EntryTexts seen;
  std::atomic<bool> done = false;
  std::thread worker([&] {
    seen = read();
    done = true;
  });
  const bool finished = wait_for_flag(done);
  worker.join();
  // Asserted after the join, because a failed ASSERT returns and destroying a joinable std::thread
  // terminates the program.
  ASSERT_TRUE(finished);
  EXPECT_EQ(seen.address, "  https://example.test/a b  ");
  EXPECT_EQ(seen.keyword, " ctf writeup 中文 ");
  EXPECT_EQ(seen.pages, "\t2 ");
}

TEST_F(QtEntriesTest, GuiThreadReadsDirectly) {
  type("", "c++", "  ");
  const EntryTexts seen = read();
  EXPECT_EQ(seen.address, "");
  EXPECT_EQ(seen.keyword, "c++");
  EXPECT_EQ(seen.pages, "  ");
}

TEST_F(QtEntriesTest, WorkerSeesTheTextOfTheMomentItReads) {
  type("", "first", "");
  std::atomic<bool> first_read = false, retyped = false, done = false;
  std::string before, after;
  std::thread worker([&] {
    before = entries_.keyword();
    first_read = true;
    while (!retyped) std::this_thread::yield();
    after = entries_.keyword();
    done = true;
  });
  const bool read_once = wait_for_flag(first_read);
  e_key_.setText("second");
  // Set after setText, so the second read cannot start before the new text is in place.
  retyped = true;
  const bool finished = wait_for_flag(done);
  worker.join();
  ASSERT_TRUE(read_once && finished);
  EXPECT_EQ(before, "first");
  EXPECT_EQ(after, "second");
}

}  // namespace

}  // namespace varrowen
