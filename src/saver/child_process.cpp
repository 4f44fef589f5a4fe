#include "saver/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// Children not yet reaped. A pid leaves the set before it is reaped, so a pid in it always
// still belongs to our child (at worst a zombie) and can never have been reused.
std::mutex registry_mutex;
std::set<pid_t> live_children;

void unregister_child(pid_t pid) noexcept {
  std::lock_guard lock(registry_mutex);
  live_children.erase(pid);
}

void kill_group(pid_t pid) noexcept {
  ::kill(-pid, SIGKILL);
  // The group may not exist yet if the child has not reached setpgid.
  ::kill(pid, SIGKILL);
}

// Runs in the child between fork and exec: only async-signal-safe calls from here on.
[[noreturn]] void become_child(char* const* argv, pid_t parent) noexcept {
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

  const int null = open("/dev/null", O_RDWR);
  if (null == -1) _exit(127);
  if (dup2(null, 0) == -1 || dup2(null, 1) == -1 || dup2(null, 2) == -1) _exit(127);
  // Sockets and files of other threads must not leak into the child.
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == -1 && null > 2) close(null);

  execv(argv[0], argv);
  _exit(127);
}

}  // namespace

ChildProcess ChildProcess::spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("no program to run");
  // Everything the child needs is made before fork: it may not allocate.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();

  // Held across fork so that kill_all_child_processes cannot miss a child being made.
  std::lock_guard lock(registry_mutex);
  const pid_t pid = fork();
  if (pid == -1) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) become_child(args.data(), parent);

  // Done on both sides so that the group exists whichever side runs first.
  setpgid(pid, pid);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd == -1) {
    const int error = errno;
    kill_group(pid);
    while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
    throw std::system_error(error, std::generic_category(), "pidfd_open");
  }
  ChildProcess child(pid, pidfd);
  try {
    live_children.insert(pid);
  } catch (...) {
    child.pid_ = -1;  // the destructor would take the lock we hold
    kill_group(pid);
    while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
    throw;
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill();
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  kill();
  release();
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  if (pid_ == -1) throw std::logic_error("child already reaped");
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    const auto wait_ms = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX);
    pollfd ended{pidfd_, POLLIN, 0};
    const int ready = poll(&ended, 1, static_cast<int>(wait_ms));
    if (ready > 0) return reap();
    if (ready == 0) {
      if (clock::now() >= deadline) return std::nullopt;
      continue;  // INT_MAX milliseconds were not the whole time-out
    }
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  }
}

void ChildProcess::kill() noexcept {
  if (pid_ == -1) return;
  kill_group(pid_);
  reap();
}

int ChildProcess::reap() noexcept {
  unregister_child(pid_);
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid_, &status, 0)) == -1 && errno == EINTR) {
  }
  pid_ = -1;
  release();
  if (got == -1) return -SIGKILL;  // reaped behind our back (SIGCHLD ignored): status unknown
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -WTERMSIG(status);
}

void ChildProcess::release() noexcept {
  if (pidfd_ != -1) close(pidfd_);
  pidfd_ = -1;
}

void kill_all_child_processes() noexcept {
  std::lock_guard lock(registry_mutex);
  for (const pid_t pid : live_children) kill_group(pid);
}
