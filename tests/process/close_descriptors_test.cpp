#include "process/close_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace varrowen {

namespace {

bool is_open(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// Both fallbacks close every descriptor from the first one up, however far apart, and none below.
TEST(CloseDescriptorsTest, FallbacksCloseFromTheFirstUp) {
  struct Case {
    const char* name;
    std::function<bool()> close_from_40;
  };
  const Case cases[] = {
      {"listed in /proc/self/fd", [] { return close_listed_descriptors_from(40); }},
      {"numbered up to the limit",
       [] {
         close_numbered_descriptors_from(40, 1024);
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In a process of its own, so that the test's own descriptors are not touched.
    const pid_t tester = fork();
    ASSERT_NE(tester, -1);
    if (tester == 0) {
      const int null = open("/dev/null", O_RDONLY);
      bool placed = null != -1;
      for (const int fd : {39, 40, 41, 300, 1000}) placed = placed && dup2(null, fd) == fd;
      if (!placed) _exit(2);
      if (!c.close_from_40()) _exit(3);
      const bool closed = !is_open(40) && !is_open(41) && !is_open(300) && !is_open(1000);
      _exit(closed && is_open(39) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong descriptors closed, 2: none placed, 3: failed";
  }
}

}  // namespace

}  // namespace varrowen
