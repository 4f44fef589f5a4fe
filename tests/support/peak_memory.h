#pragma once

#include <sys/resource.h>

namespace varrowen {

// How far `work` raised the process's peak memory, in kilobytes. The peak only grows, so run it
// in a child process (EXPECT_EXIT) for a figure that is the work's own.
template <typename Work>
long peak_kb_of(Work work) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  work();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  return after.ru_maxrss - before.ru_maxrss;
}

}  // namespace varrowen
