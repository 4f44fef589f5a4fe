#pragma once

#include <array>
#include <functional>

namespace varrowen {

// A system call that a traced child is about to make.
struct SystemCall {
  long number;  // SYS_write, SYS_fsync, …
  std::array<unsigned long long, 6> arguments;
};

// Runs `body` in a child process that this one traces (ptrace): at the entry of each system
// call of the child's first thread, the child waits while `at_entry` runs here; a value above
// 0 that it returns makes the call fail with that errno without being made (as a disk that
// fails would), 0 lets it go. The child's other threads and processes are not traced. Returns
// body's return value as the child's exit status, or -1 when the child did not exit (a
// signal). Only on x86-64 (elsewhere kTracingSupported is false and nothing runs).
int run_traced(const std::function<int()>& body,
               const std::function<int(const SystemCall&)>& at_entry);

// run_traced(), with every fsync after the child's first rename failing with EIO: a disk that
// fails as a file is put in place.
int run_with_syncs_failing_after_a_rename(const std::function<int()>& body);

inline constexpr bool kTracingSupported =
#if defined(__x86_64__)
    true;
#else
    false;
#endif

}  // namespace varrowen
