#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A child program run without a shell, in a process group of its own, with its standard
// streams on /dev/null. It dies with the thread that started it, and the destructor kills and
// reaps a child still running, so no child outlives its owner and none is left a zombie.
//
// Nothing the child starts outlives it either: when it ends or is killed, its process group is
// killed, and so is every process of its that left the group and was orphaned. For those this
// process is made a subreaper (PR_SET_CHILD_SUBREAPER), so orphans come to it; an adopted
// child that ChildProcess did not start is taken for such an orphan. The program starts no
// children in other ways.
class ChildProcess {
 public:
  // Runs the program at argv[0] (a path; the PATH is not searched) with `argv` as its
  // arguments. Throws std::system_error when the process cannot be made.
  static ChildProcess spawn(const std::vector<std::string>& argv);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Waits at most `timeout` for the child to end, ends what it left behind, and reaps it. Gives
  // its exit status, or minus the number of the signal that ended it; nothing when it is still
  // running at the time-out.
  std::optional<int> wait_for(std::chrono::milliseconds timeout);

  // Kills the child with everything it started and reaps it; nothing when it has ended.
  void kill() noexcept;

  pid_t pid() const { return pid_; }

 private:
  ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  int end_everything() noexcept;  // the child has ended but is not reaped yet
  int reap() noexcept;            // the child has ended or been killed
  void release() noexcept;

  pid_t pid_ = -1;  // -1 once reaped
  int pidfd_ = -1;  // readable when the child has ended
};

// Kills the process group of every child started by ChildProcess that has not been reaped yet,
// and every orphan adopted from them. Meant for the moment the program ends; each owner still
// reaps its own child.
void kill_all_child_processes() noexcept;
