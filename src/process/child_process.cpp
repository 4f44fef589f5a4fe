#include "process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/descriptor_io.h"
#include "core/verbosity.h"
#include "process/child_registry.h"
#include "process/child_side.h"
#include "process/close_descriptors.h"
#include "process/stderr_reader.h"

namespace varrowen {

namespace {

// A pipe whose two ends are close-on-exec; `ours` (0 for the reading end, 1 for the writing
// one) is made non-blocking, so that no read or write of ours can hang on the child.
std::pair<UniqueFd, UniqueFd> make_pipe(int ours) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) == -1) throw std::system_error(errno, std::generic_category(), "pipe");
  std::pair<UniqueFd, UniqueFd> pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
  const int fd = ours == 0 ? ends[0] : ends[1];
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == -1)
    throw std::system_error(errno, std::generic_category(), "fcntl");
  return pipe;
}

// The arguments and environment of execve, made before fork: the child may not allocate. They
// point into `argv` and `options`, which must outlive them.
struct ExecArguments {
  std::vector<char*> argv;
  std::vector<char*> envp;
};

ExecArguments exec_arguments(const std::vector<std::string>& argv, const SpawnOptions& options) {
  ExecArguments made;
  made.argv.reserve(argv.size() + 1);
  for (const auto& arg : argv) made.argv.push_back(const_cast<char*>(arg.c_str()));
  made.argv.push_back(nullptr);
  // Ours, less the names the options set, then theirs.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view ours(*entry);
    const auto name = ours.substr(0, ours.find('=') + 1);
    const bool replaced =
        std::any_of(options.environment.begin(), options.environment.end(),
                    [&](const std::string& set) { return set.starts_with(name); });
    if (!replaced) made.envp.push_back(*entry);
  }
  for (const auto& entry : options.environment)
    made.envp.push_back(const_cast<char*>(entry.c_str()));
  made.envp.push_back(nullptr);
  return made;
}

// The pipes the options ask for, both ends of each; the child's are named in `ends`. The
// network's pair: ours first.
struct ChildPipes {
  std::pair<UniqueFd, UniqueFd> commands, answers, errors, network;
  OwnNetworkPlan network_plan;
  ChildEnds ends;
};

// How long a child may take to make its own network and hand it back.
constexpr std::chrono::seconds kOwnNetworkWait{10};

ChildPipes child_pipes(const SpawnOptions& options) {
  ChildPipes pipes;
  if (options.command_pipes) {
    pipes.commands = make_pipe(1);
    pipes.answers = make_pipe(0);
    pipes.ends.command_reader = pipes.commands.first.get();
    pipes.ends.answer_writer = pipes.answers.second.get();
  }
  if (options.capture_stderr) {
    pipes.errors = make_pipe(0);
    pipes.ends.stderr_writer = pipes.errors.second.get();
  }
  pipes.ends.tcp_port_only = options.tcp_port_only;
  if (options.own_network) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == -1)
      throw std::system_error(errno, std::generic_category(), "socketpair");
    pipes.network = {UniqueFd(pair[0]), UniqueFd(pair[1])};
    pipes.network_plan.port = options.own_network->port;
    if (!options.own_network->resolver_file.empty())
      pipes.network_plan.resolver_file = options.own_network->resolver_file.c_str();
    pipes.network_plan.hand_back = pair[1];
  }
  return pipes;
}

// Kills and reaps a child that is no ChildProcess yet; the registry's lock is held.
void kill_unregistered(pid_t pid) noexcept {
  kill_group(pid);
  while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
  }
}

// Past this, a child that SIGKILL has not ended (stuck in the kernel, or traced by another
// process that has not let it go) is left to the sweep rather than holding its owner for ever.
constexpr std::chrono::seconds kEndAfterKillLimit{10};

// Waits until child `pid` has ended and can be reaped, without reaping it; false when it has
// not by `deadline`. Its pidfd wakes us when it ends; but a traced child's end reaches us only
// once its tracer has seen it, so whether it can be reaped is asked of waitid, again and again.
bool wait_until_reapable(pid_t pid, int pidfd, Deadline deadline) noexcept {
  try {
    if (!wait_ready(pidfd, POLLIN, deadline)) return false;
  } catch (...) {
    // poll failed: waitid alone tells.
  }
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    siginfo_t info{};
    const int got = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG);
    if (got == 0 && info.si_pid == pid) return true;
    // Reaped behind our back (SIGCHLD ignored): nothing is left to wait for.
    if (got == -1 && errno == ECHILD) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20'000));
  }
}

// A child forked and in the registry, with the descriptor that tells when it has ended.
struct RegisteredChild {
  pid_t pid;
  UniqueFd pidfd;
};

RegisteredChild fork_registered(char* const* argv, char* const* envp, const ChildEnds& ends) {
  const pid_t parent = getpid();
  const int close_limit = descriptor_close_limit();
  // Held across fork so that kill_all_child_processes cannot miss a child being made, and a
  // sweep cannot take the new child for an adopted one.
  const std::lock_guard lock(child_registry_mutex());
  // Orphaned descendants of the child then come to us instead of init, so that they can be
  // found and ended with it. The setting is process-wide; set here, it holds wherever children
  // are made.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) == -1) {
    throw std::system_error(errno, std::generic_category(), "PR_SET_CHILD_SUBREAPER");
  }
  const pid_t pid = fork();
  if (pid == -1) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) become_child(argv, envp, parent, ends, close_limit);

  // Done on both sides so that the group exists whichever side runs first.
  setpgid(pid, pid);
  UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) {
    const int error = errno;
    kill_unregistered(pid);
    throw std::system_error(error, std::generic_category(), "pidfd_open");
  }
  try {
    live_children().insert(pid);
  } catch (...) {
    kill_unregistered(pid);
    throw;
  }
  return {pid, std::move(pidfd)};
}

}  // namespace

ChildProcess ChildProcess::spawn(const std::vector<std::string>& argv,
                                 const SpawnOptions& options) {
  if (argv.empty()) throw std::invalid_argument("no program to run");
  const ExecArguments exec = exec_arguments(argv, options);
  ChildPipes pipes = child_pipes(options);
  if (options.own_network) pipes.ends.own_network = &pipes.network_plan;
  RegisteredChild forked = fork_registered(exec.argv.data(), exec.envp.data(), pipes.ends);
  ChildProcess child(forked.pid, forked.pidfd.release());
  // The child's ends are closed here, so that our reads see the end of a pipe once the
  // child and all it started are gone. A failure from here on is handled by the destructor.
  child.command_writer_ = std::move(pipes.commands.second);
  child.answer_reader_ = std::move(pipes.answers.first);
  if (options.capture_stderr) {
    pipes.errors.second.reset();
    child.stderr_ = std::make_unique<StderrReader>(std::move(pipes.errors.first), kStderrTailBytes);
  }
  if (options.own_network) {
    pipes.network.second.reset();  // so that a child that fails is seen at once
    child.own_network_ = receive_own_network(pipes.network.first.get(),
                                             std::chrono::steady_clock::now() + kOwnNetworkWait);
  }
  return child;
}

ChildProcess::ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      command_writer_(std::move(other.command_writer_)),
      answer_reader_(std::move(other.answer_reader_)),
      own_network_(std::move(other.own_network_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill();
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    command_writer_ = std::move(other.command_writer_);
    answer_reader_ = std::move(other.answer_reader_);
    own_network_ = std::move(other.own_network_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  kill();
  release();
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  if (pid_ == -1) throw std::logic_error("child already reaped");
  // The pidfd is readable once the child has ended; a wait of no time still looks once.
  if (!has_ended() && !wait_ready(pidfd_, POLLIN, std::chrono::steady_clock::now() + timeout))
    return std::nullopt;
  return end_everything();
}

void ChildProcess::kill() noexcept {
  if (pid_ == -1) return;
  kill_group(pid_);
  end_everything();
}

int ChildProcess::end_everything() noexcept {
  // Waits for the end without reaping: while the child is a zombie its pid, and so its
  // process group's id, cannot be taken by another process.
  if (!wait_until_reapable(pid_, pidfd_, std::chrono::steady_clock::now() + kEndAfterKillLimit)) {
    leave_to_sweep();
    return -SIGKILL;
  }
  // The child has ended but is not reaped yet, so the group id is still its own.
  kill_group(pid_);
  sweep_adopted_children();
  return reap();
}

void ChildProcess::leave_to_sweep() noexcept {
  kill_group(pid_);
  {
    // Out of the registry, our unreaped child is an adopted one to the sweep, which kills it
    // and reaps it once it can be reaped.
    std::lock_guard lock(child_registry_mutex());
    live_children().erase(pid_);
  }
  if (verbosity() == Verbosity::verbose) {
    const std::string line = "process " + std::to_string(pid_) + " did not end within " +
                             std::to_string(kEndAfterKillLimit.count()) +
                             " s of SIGKILL; it is left to the sweep of ended children\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  pid_ = -1;
  release();
  if (stderr_) stderr_->finish();
}

int ChildProcess::reap() noexcept {
  int status = 0;
  pid_t got;
  {
    // Reaped and unregistered in one step: between the two, another attempt's sweep would take
    // our ended child for an adopted one and reap it in our place. The child has already
    // ended, so the wait does not block the lock.
    std::lock_guard lock(child_registry_mutex());
    while ((got = waitpid(pid_, &status, 0)) == -1 && errno == EINTR) {
    }
    live_children().erase(pid_);
  }
  pid_ = -1;
  release();
  // Everything that held the pipe is gone: what is left in it is the end of the tail.
  if (stderr_) stderr_->finish();
  if (got == -1) return -SIGKILL;  // reaped behind our back (SIGCHLD ignored): status unknown
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -WTERMSIG(status);
}

bool ChildProcess::has_ended() const {
  if (pid_ == -1) return true;
  pollfd ended{pidfd_, POLLIN, 0};
  return poll(&ended, 1, 0) > 0;
}

std::string ChildProcess::stderr_tail() const {
  return stderr_ ? stderr_->tail() : std::string();
}

void ChildProcess::release() noexcept {
  if (pidfd_ != -1) close(pidfd_);
  pidfd_ = -1;
}

}  // namespace varrowen
