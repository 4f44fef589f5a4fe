#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/unique_fd.h"
#include "process/own_network.h"

namespace varrowen {

class StderrReader;

// What a child gets beside its arguments. By default its standard streams are on /dev/null and
// it inherits no other descriptor.
struct SpawnOptions {
  // Two pipes on the child's descriptors 3 (it reads what we write) and 4 (we read what it
  // writes), as a browser's remote-debugging pipe wants them.
  bool command_pipes = false;
  // The child's standard error is read as it comes, and its last kStderrTailBytes are kept.
  bool capture_stderr = false;
  // Not 0: the child and all it starts may make TCP connections to this port alone
  // (tcp_port_rule.h: where the kernel has network rules, Linux 6.7 and later; elsewhere none).
  std::uint16_t tcp_port_only = 0;
  // Set: the child runs in a network of its own (own_network.h), whose listener spawn() waits
  // for and keeps (take_own_network()).
  std::optional<OwnNetwork> own_network;
  // "NAME=value" entries for the child's environment, in place of ours of the same name; the
  // rest of ours it inherits.
  std::vector<std::string> environment;
};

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
  // How much of the child's standard error is kept: enough for its last few lines.
  static constexpr std::size_t kStderrTailBytes = 4096;

  // Runs the program at argv[0] (a path; the PATH is not searched) with `argv` as its
  // arguments. Throws std::system_error when the process cannot be made.
  static ChildProcess spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Waits at most `timeout` for the child to end, ends what it left behind, and reaps it. Gives
  // its exit status, or minus the number of the signal that ended it (-SIGKILL for one that
  // cannot be reaped and is let go as kill() lets it go); nothing when it is still running at
  // the time-out.
  std::optional<int> wait_for(std::chrono::milliseconds timeout);

  // Kills the child with everything it started and reaps it; nothing when it has ended. A child
  // that SIGKILL does not end within ten seconds (stuck in the kernel) is let go unreaped: the
  // sweep that follows a later child's end kills and reaps it, and -v says so on standard error.
  void kill() noexcept;

  pid_t pid() const { return pid_; }
  // Whether the child has ended (or been killed), reaped or not.
  bool has_ended() const;

  // Our ends of the command pipes (SpawnOptions::command_pipes), non-blocking and
  // close-on-exec; invalid descriptors otherwise. Taken once.
  UniqueFd take_command_writer() { return std::move(command_writer_); }
  UniqueFd take_answer_reader() { return std::move(answer_reader_); }
  // What the child's own network handed back (SpawnOptions::own_network); taken once.
  OwnNetworkEnds take_own_network() { return std::move(own_network_); }

  // The last kStderrTailBytes the child wrote to its standard error (SpawnOptions::
  // capture_stderr); empty when nothing was captured. Complete once the child has ended.
  std::string stderr_tail() const;

 private:
  ChildProcess(pid_t pid, int pidfd);
  int end_everything() noexcept;   // the child has ended or been killed, and is not reaped yet
  void leave_to_sweep() noexcept;  // the child has not ended in time
  int reap() noexcept;             // the child has ended or been killed
  void release() noexcept;

  pid_t pid_ = -1;  // -1 once reaped
  int pidfd_ = -1;  // readable when the child has ended
  UniqueFd command_writer_;
  UniqueFd answer_reader_;
  OwnNetworkEnds own_network_;
  std::unique_ptr<StderrReader> stderr_;
};

}  // namespace varrowen
