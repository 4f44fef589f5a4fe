#include "process/stderr_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace varrowen {

namespace {

using namespace std::chrono_literals;

std::ptrdiff_t threads_now() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                       std::filesystem::directory_iterator());
}

// The end of the pipe (the child closed its standard error, or ended) ends the reader's
// thread, whatever an earlier read left in errno: taken for "nothing yet", a stale EAGAIN
// would keep it polling the hang-up for ever, at full speed. A second reader of the same pipe
// takes most bytes first, so that the reader's own reads find nothing now and then.
TEST(StderrReaderTest, EndsAtTheEndOfThePipe) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  UniqueFd writer(ends[1]);
  const UniqueFd second_reader(dup(ends[0]));
  ASSERT_TRUE(second_reader);
  const auto threads_before = threads_now();
  StderrReader reader{UniqueFd(ends[0]), 4096};
  EXPECT_EQ(threads_now(), threads_before + 1);
  for (int i = 0; i < 200000; ++i) {
    ASSERT_EQ(write(writer.get(), "x", 1), 1);
    // A while, different each time, for the reader to be woken in.
    for (int wait = 0; wait < i % 500; ++wait) asm volatile("" ::: "memory");
    char byte;
    (void)!read(second_reader.get(), &byte, 1);
  }
  writer.reset();
  const auto guard = std::chrono::steady_clock::now() + 30s;
  while (threads_now() > threads_before && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(threads_now(), threads_before) << "the reader goes on after the end of its pipe";
  reader.finish();
}

}  // namespace

}  // namespace varrowen
