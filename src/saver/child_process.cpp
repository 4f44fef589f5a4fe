#include "saver/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Children not yet reaped. A pid leaves the set in the same step, under the lock, as it is
// reaped, so a pid in it always still belongs to our child (at worst a zombie) and can never
// have been reused.
std::mutex registry_mutex;
std::set<pid_t> live_children;

void kill_group(pid_t pid) noexcept {
  ::kill(-pid, SIGKILL);
  // The group may not exist yet if the child has not reached setpgid.
  ::kill(pid, SIGKILL);
}

// Past this, processes that do not die even of SIGKILL (stuck in the kernel) are left to a
// later sweep rather than holding up the attempt for ever.
constexpr auto kSweepLimit = std::chrono::seconds(10);

// The parent of process `pid` from /proc/<pid>/stat, or -1 when it is gone.
pid_t parent_of(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat;
  std::getline(in, stat);
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read past the
  // last ')'.
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 4 >= stat.size()) return -1;
  const char* ppid = stat.data() + name_end + 4;
  pid_t parent = -1;
  std::from_chars(ppid, stat.data() + stat.size(), parent);
  return parent;
}

// Children of this process that ChildProcess did not start: descendants of a child, orphaned
// when their parent ended, come to this process because it is their subreaper. Called with
// registry_mutex held.
std::vector<pid_t> adopted_children() {
  std::vector<pid_t> adopted;
  const pid_t self = getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parsed != std::errc() || end != name.data() + name.size()) continue;
    if (parent_of(name) == self && !live_children.contains(pid)) adopted.push_back(pid);
  }
  return adopted;
}

// Kills and reaps every adopted child, again and again, since each one that dies hands its own
// children on to us, until none is left. With registry_mutex held no pid seen here can be
// reaped elsewhere and reused.
void sweep_adopted_children() noexcept {
  try {
    std::lock_guard lock(registry_mutex);
    const auto deadline = std::chrono::steady_clock::now() + kSweepLimit;
    while (std::chrono::steady_clock::now() <= deadline) {
      std::vector<pid_t> adopted = adopted_children();
      if (adopted.empty()) return;
      for (const pid_t pid : adopted) ::kill(pid, SIGKILL);
      while (!adopted.empty()) {
        std::erase_if(adopted, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
        if (adopted.empty()) break;
        if (std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  } catch (...) {
    // Out of memory reading /proc: what is left is swept with the next child.
  }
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

  // Held across fork so that kill_all_child_processes cannot miss a child being made, and a
  // sweep cannot take the new child for an adopted one.
  std::lock_guard lock(registry_mutex);
  // Orphaned descendants of the child then come to us instead of init, so that they can be
  // found and ended with it. The setting is process-wide; set here, it holds wherever children
  // are made.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) == -1) {
    throw std::system_error(errno, std::generic_category(), "PR_SET_CHILD_SUBREAPER");
  }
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
    if (ready > 0) return end_everything();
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
  // Waits for the end without reaping: while the child is a zombie its pid, and so its
  // process group's id, cannot be taken by another process.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == -1 && errno == EINTR) {
  }
  end_everything();
}

int ChildProcess::end_everything() noexcept {
  // The child has ended but is not reaped yet, so the group id is still its own.
  kill_group(pid_);
  sweep_adopted_children();
  return reap();
}

int ChildProcess::reap() noexcept {
  int status = 0;
  pid_t got;
  {
    // Reaped and unregistered in one step: between the two, another attempt's sweep would take
    // our ended child for an adopted one and reap it in our place. The child has already
    // ended, so the wait does not block the lock.
    std::lock_guard lock(registry_mutex);
    while ((got = waitpid(pid_, &status, 0)) == -1 && errno == EINTR) {
    }
    live_children.erase(pid_);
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
  try {
    for (const pid_t pid : adopted_children()) ::kill(pid, SIGKILL);
  } catch (...) {
    // Out of memory: the children themselves are killed, which is what matters most.
  }
}
