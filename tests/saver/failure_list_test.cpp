#include "saver/failure_list.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/traced_child.h"

namespace varrowen {

namespace {

class FailureListTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Built from dir_, which therefore has to be declared first.
  FailureList list_{dir_.path() / "未下载成功的网页.txt"};
};

// A title holding line breaks must not make a record of its own out of what follows them.
TEST_F(FailureListTest, RecordsStayOneTitleLineAndOneAddressLine) {
  struct Case {
    const char* name;
    std::string title;
    std::string record;
  };
  // Each break character becomes one space: the forged title's first CR LF gives two spaces, its
  // double one four.
  const Case cases[] = {
      {"plain", "标题 title", "标题 title：\r\nhttps://h/p?q=1\r\n\r\n"},
      {"forged record", "a\r\nhttps://evil.test/\r\n\r\nb",
       "a  https://evil.test/    b：\r\nhttps://h/p?q=1\r\n\r\n"},
      {"lone breaks", "a\nb\rc", "a b c：\r\nhttps://h/p?q=1\r\n\r\n"},
  };
  // Grows with each record, so every round also checks that the earlier ones are unchanged.
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list_.give_up(c.title, "https://h/p?q=1");
    expected += c.record;
    EXPECT_EQ(file_bytes(list_.file()), expected);
  }
  EXPECT_EQ(list_.count(), 3);
}

TEST_F(FailureListTest, RecordThatDoesNotFitIsNotWrittenAtAll) {
  list_.give_up("第一页", "https://h/1");
  const std::string before = file_bytes(list_.file());
  {
    // Leaves room for 10 bytes where the record needs 29, so the write can only fail partway. The
    // block ends the limit before the third page is added.
    FileSizeLimit full(before.size() + 10);
    EXPECT_THROW(list_.give_up("第二页", "https://h/2"), std::runtime_error);
  }
  EXPECT_EQ(file_bytes(list_.file()), before) << "no half record";
  EXPECT_EQ(list_.count(), 1);

  list_.give_up("第三页", "https://h/3");
  EXPECT_EQ(file_bytes(list_.file()), before + "第三页：\r\nhttps://h/3\r\n\r\n");
  EXPECT_EQ(list_.count(), 2);
}

// Two runs in one folder append to one list. Another run's record that lands between this
// run's reading of the list's size and its write, which the disk takes only part of, stays
// whole: what is taken back is this run's part alone.
TEST_F(FailureListTest, RecordCutShortTakesNothingOfAnotherRunsBack) {
  if (!kTracingSupported) GTEST_SKIP() << "the tracing of system calls is written for x86-64";
  list_.give_up("第一页", "https://h/1");
  const std::string before = file_bytes(list_.file());
  const std::string theirs = "另一次运行：\r\nhttps://h/theirs\r\n\r\n";
  const std::string our_title(200, 'x');
  const std::string ours = our_title + "：\r\nhttps://h/ours\r\n\r\n";

  std::thread other_run;
  std::atomic<bool> other_written{false};
  const int status = run_traced(
      [&] {
        // Room for the other run's record and a little of ours.
        FileSizeLimit full(before.size() + theirs.size() + 10);
        try {
          FailureList(list_.file()).give_up(our_title, "https://h/ours");
        } catch (const std::runtime_error&) {
          return 0;
        }
        return 1;
      },
      [&](const SystemCall& call) {
        if (call.number != SYS_write || call.arguments[2] != ours.size() || other_run.joinable())
          return 0;
        other_run = std::thread([&] {
          FailureList(list_.file()).give_up("另一次运行", "https://h/theirs");
          other_written = true;
        });
        // Long enough for a write that nothing holds up; the other run may wait for this one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!other_written && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
      });
  ASSERT_TRUE(other_run.joinable()) << "our record's write was not seen";
  other_run.join();
  EXPECT_EQ(status, 0) << "the record that did not fit is refused";
  EXPECT_EQ(file_bytes(list_.file()), before + theirs);
}

TEST_F(FailureListTest, MissingFolderEndsTheTaskUncounted) {
  // Constructing the list for a missing folder is accepted; the first give_up is what throws.
  FailureList gone(dir_.path() / "absent" / "list.txt");
  EXPECT_THROW(gone.give_up("t", "https://h/"), std::runtime_error);
  EXPECT_EQ(gone.count(), 0);
}

// What one run gave up is what the next run retries: every address once, in order, whatever
// the titles hold; blocks that are no record (edited by hand) are passed over.
TEST_F(FailureListTest, AddressesReadBackFromTheList) {
  list_.give_up("第一：页", "https://h/1");
  list_.give_up("a\r\nhttps://evil.test/\r\n\r\nb", "https://h/2?q=1&r=2");
  list_.give_up("again", "https://h/1");
  // The address given up twice keeps its first place, and the one hidden in a title is not read as
  // a record.
  EXPECT_EQ(failure_list_addresses(file_bytes(list_.file())),
            (std::vector<std::string>{"https://h/1", "https://h/2?q=1&r=2"}));

  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> addresses;
  } cases[] = {
      {"empty", "", {}},
      {"line feeds only, last record cut short",
       "t：\nhttps://h/a\n\nu：\nhttps://h/b",
       {"https://h/a", "https://h/b"}},
      {"a note without the colon",
       "note\nhttps://h/x\n\nt：\r\nhttps://h/y\r\n\r\n",
       {"https://h/y"}},
      {"three lines in a block", "t：\nhttps://h/x\nmore\n\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_list_addresses(c.text), c.addresses);
  }
}

}  // namespace

}  // namespace varrowen
