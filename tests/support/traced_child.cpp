#include "support/traced_child.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace varrowen {

#if defined(__x86_64__)

int run_traced(const std::function<int()>& body,
               const std::function<int(const SystemCall&)>& at_entry) {
  const pid_t child = fork();
  if (child == -1) return -1;
  if (child == 0) {
    // Untraced, the stop below would never be reported to the wait, which would then hang.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    raise(SIGSTOP);
    int status = 1;
    try {
      status = body();
    } catch (...) {
    }
    _exit(status);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool at_exit = false;  // the stops alternate: a call's entry, then its exit
  int fail_with = 0;     // the errno the call being made is to fail with
  int signal = 0;        // a signal of the child's own, passed on
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) break;
    signal = 0;
    if (waitpid(child, &status, 0) != child) break;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -1;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status);
      continue;
    }
    user_regs_struct regs{};
    ptrace(PTRACE_GETREGS, child, nullptr, &regs);
    if (!at_exit) {
      const SystemCall call{static_cast<long>(regs.orig_rax),
                            {regs.rdi, regs.rsi, regs.rdx, regs.r10, regs.r8, regs.r9}};
      fail_with = at_entry(call);
      if (fail_with > 0) {
        regs.orig_rax = static_cast<unsigned long long>(-1);  // no such call: it is not made
        ptrace(PTRACE_SETREGS, child, nullptr, &regs);
      }
    } else if (fail_with > 0) {
      regs.rax = static_cast<unsigned long long>(-fail_with);
      ptrace(PTRACE_SETREGS, child, nullptr, &regs);
      fail_with = 0;
    }
    at_exit = !at_exit;
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1;
}

#else

int run_traced(const std::function<int()>&, const std::function<int(const SystemCall&)>&) {
  return -1;
}

#endif

int run_with_syncs_failing_after_a_rename(const std::function<int()>& body) {
  bool renamed = false;
  return run_traced(body, [&renamed](const SystemCall& call) {
    if (call.number == SYS_rename || call.number == SYS_renameat || call.number == SYS_renameat2)
      renamed = true;
    return renamed && call.number == SYS_fsync ? EIO : 0;
  });
}

}  // namespace varrowen
