#include "process/child_side.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include "process/close_descriptors.h"
#include "process/own_network.h"
#include "process/tcp_port_rule.h"

namespace varrowen {

void become_child(char* const* argv, char* const* envp, pid_t parent, ChildEnds ends,
                  int close_limit) noexcept {
  setpgid(0, 0);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) == -1) _exit(127);
  // The parent may have died before the line above: then no death signal would ever come.
  if (getppid() != parent) _exit(127);

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);
  if (ends.own_network != nullptr && !enter_own_network(*ends.own_network)) _exit(127);

  // Moved above the descriptors they are to take first, so that placing one cannot close
  // another that is still to be placed.
  auto lift = [](int fd) { return fd == -1 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10); };
  const int command_reader = lift(ends.command_reader);
  const int answer_writer = lift(ends.answer_writer);
  const int stderr_writer = lift(ends.stderr_writer);
  const int null = open("/dev/null", O_RDWR);
  if (null == -1) _exit(127);
  if (dup2(null, 0) == -1 || dup2(null, 1) == -1 ||
      dup2(stderr_writer != -1 ? stderr_writer : null, 2) == -1) {
    _exit(127);
  }
  int first_closed = 3;
  if (ends.command_reader != -1) {
    if (command_reader == -1 || answer_writer == -1) _exit(127);
    if (dup2(command_reader, 3) == -1 || dup2(answer_writer, 4) == -1) _exit(127);
    first_closed = 5;
  }
  // Sockets and files of other threads must not leak into the child. The null descriptor goes
  // with them, unless it already is one of those placed below.
  close_descriptors_from(first_closed, close_limit);
  if (ends.tcp_port_only != 0 && !restrict_tcp_to(ends.tcp_port_only)) _exit(127);

  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace varrowen
