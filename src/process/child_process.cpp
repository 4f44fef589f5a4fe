#include "process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/descriptor_io.h"
#include "process/close_descriptors.h"
#include "process/proc_stat.h"
#include "text/terminal_line.h"

namespace varrowen {

namespace {

// Children not yet reaped. A pid leaves the set in the same step, under the lock, as it is
// reaped, so a pid in it always still belongs to our child (at worst a zombie) and can never
// have been reused.
//
// Every child of this process is made (fork) and reaped under registry_mutex: by spawn, by
// ChildProcess::reap, by the sweep of adopted children, and nowhere else (the program never
// ignores SIGCHLD, which would reap them behind our back). So while the lock is held, a process
// that /proc names our child stays our child, unreaped, and its pid cannot go to another
// process: a signal sent to it before the lock is let go reaches no stranger. What is read of
// /proc without the lock may be out of date by the time the lock is taken, and is looked at
// again under it before anything is done.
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

// The parent of process `pid`, or -1 when it is gone.
pid_t parent_of(pid_t pid) {
  const auto stat = read_proc_stat(pid);
  return stat ? stat->parent : -1;
}

// The children of this process as /proc shows them: every process is read, so this takes long
// on a busy machine, and is done without registry_mutex.
std::vector<pid_t> children_in_proc() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parsed != std::errc() || end != name.data() + name.size()) continue;
    if (parent_of(pid) == self) children.push_back(pid);
  }
  return children;
}

// Whether `pid` is a child of this process that ChildProcess did not start: a descendant of a
// child, orphaned when its parent ended, that came to this process as its subreaper. Called
// with registry_mutex held, which keeps the answer true until the lock is let go.
bool is_adopted(pid_t pid) {
  return !live_children.contains(pid) && parent_of(pid) == getpid();
}

// Kills and reaps every adopted child, again and again, since each one that dies hands its own
// children on to us, until none is left. /proc is read without the lock; each pid is looked at
// again under it right before it is killed or reaped, and the lock is let go between rounds.
void sweep_adopted_children() noexcept {
  try {
    const auto deadline = std::chrono::steady_clock::now() + kSweepLimit;
    std::vector<pid_t> dying;  // killed and not reaped yet
    while (std::chrono::steady_clock::now() <= deadline) {
      const bool read_proc = dying.empty();
      if (read_proc) dying = children_in_proc();
      bool any_adopted = false;
      {
        std::lock_guard lock(registry_mutex);
        std::erase_if(dying, [&](pid_t pid) {
          if (!is_adopted(pid)) return true;  // reaped by another sweep, or a ChildProcess's
          any_adopted = true;
          ::kill(pid, SIGKILL);
          return waitpid(pid, nullptr, WNOHANG) != 0;
        });
      }
      if (read_proc && !any_adopted) return;
      if (!dying.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } catch (...) {
    // Out of memory reading /proc: what is left is swept with the next child.
  }
}

// The child's ends of its pipes, -1 for those it does not get.
struct ChildEnds {
  int command_reader = -1;  // becomes descriptor 3
  int answer_writer = -1;   // becomes descriptor 4
  int stderr_writer = -1;   // becomes descriptor 2
  std::uint16_t tcp_port_only = 0;
};

// Landlock's network rules (ABI 4), spelled out here: older kernel headers lack them.
struct LandlockRulesetAttr {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
};
struct __attribute__((packed)) LandlockNetPortAttr {
  std::uint64_t allowed_access;
  std::uint64_t port;
};
constexpr std::uint64_t kLandlockConnectTcp = 1u << 1;
constexpr int kLandlockRuleNetPort = 2;
constexpr long kLandlockNetAbi = 4;
constexpr unsigned kLandlockCreateRulesetVersion = 1u << 0;

long landlock_abi() noexcept {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, kLandlockCreateRulesetVersion);
}

// Holds this process and what it starts to TCP connections to `port`; async-signal-safe.
// False when the kernel has the rules and they could not be set (the child must not run then).
bool restrict_tcp_to(std::uint16_t port) noexcept {
  if (landlock_abi() < kLandlockNetAbi) return true;  // nothing to hold it with
  const LandlockRulesetAttr ruleset{0, kLandlockConnectTcp};
  const int fd =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  if (fd < 0) return false;
  const LandlockNetPortAttr rule{kLandlockConnectTcp, port};
  const bool held = syscall(SYS_landlock_add_rule, fd, kLandlockRuleNetPort, &rule, 0) == 0 &&
                    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                    syscall(SYS_landlock_restrict_self, fd, 0) == 0;
  close(fd);
  return held;
}

// Runs in the child between fork and exec: only async-signal-safe calls from here on.
[[noreturn]] void become_child(char* const* argv, char* const* envp, pid_t parent, ChildEnds ends,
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

}  // namespace

// Reads the child's standard error as it comes, so that a child writing much never blocks on a
// full pipe, and keeps only its last bytes.
class ChildProcess::StderrReader {
 public:
  explicit StderrReader(UniqueFd pipe)
      : pipe_(std::move(pipe)), stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!stop_) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { run(); });
  }
  StderrReader(const StderrReader&) = delete;
  StderrReader& operator=(const StderrReader&) = delete;
  ~StderrReader() { finish(); }

  // Reads what is left in the pipe and stops. Called once the child and everything it started
  // have ended, the tail is then complete.
  void finish() noexcept {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    if (write(stop_.get(), &one, sizeof one) != sizeof one) {
      // An eventfd write fails only on overflow, which one write cannot reach.
    }
    thread_.join();
  }

  std::string tail() const {
    std::lock_guard lock(mutex_);
    return tail_;
  }

 private:
  // Returns false at the end of the pipe or on an error.
  bool read_some() {
    char buffer[4096];
    const ssize_t got = read(pipe_.get(), buffer, sizeof buffer);
    if (got > 0) {
      std::lock_guard lock(mutex_);
      tail_.append(buffer, static_cast<std::size_t>(got));
      if (tail_.size() > kStderrTailBytes) tail_.erase(0, tail_.size() - kStderrTailBytes);
      return true;
    }
    return got == -1 && errno == EINTR;
  }

  void run() noexcept {
    try {
      for (;;) {
        pollfd fds[2] = {{pipe_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) == -1) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents != 0) {
          while (read_some()) {
          }
          return;
        }
        if (fds[0].revents != 0 && !read_some() && errno != EAGAIN) return;
      }
    } catch (...) {
      // Out of memory: the tail stays as it was.
    }
  }

  UniqueFd pipe_;
  UniqueFd stop_;
  mutable std::mutex mutex_;
  std::string tail_;
  std::thread thread_;
};

bool tcp_port_rules_supported() {
  return landlock_abi() >= kLandlockNetAbi;
}

ChildProcess ChildProcess::spawn(const std::vector<std::string>& argv,
                                 const SpawnOptions& options) {
  if (argv.empty()) throw std::invalid_argument("no program to run");
  // Everything the child needs is made before fork: it may not allocate.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Ours, less the names the options set, then theirs.
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view ours(*entry);
    const auto name = ours.substr(0, ours.find('=') + 1);
    const bool replaced =
        std::any_of(options.environment.begin(), options.environment.end(),
                    [&](const std::string& set) { return set.starts_with(name); });
    if (!replaced) env.push_back(*entry);
  }
  for (const auto& entry : options.environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  const pid_t parent = getpid();
  const int close_limit = descriptor_close_limit();
  std::pair<UniqueFd, UniqueFd> commands, answers, errors;
  ChildEnds ends;
  if (options.command_pipes) {
    commands = make_pipe(1);
    answers = make_pipe(0);
    ends.command_reader = commands.first.get();
    ends.answer_writer = answers.second.get();
  }
  if (options.capture_stderr) {
    errors = make_pipe(0);
    ends.stderr_writer = errors.second.get();
  }
  ends.tcp_port_only = options.tcp_port_only;

  // Held across fork so that kill_all_child_processes cannot miss a child being made, and a
  // sweep cannot take the new child for an adopted one.
  std::unique_lock lock(registry_mutex);
  // Orphaned descendants of the child then come to us instead of init, so that they can be
  // found and ended with it. The setting is process-wide; set here, it holds wherever children
  // are made.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) == -1) {
    throw std::system_error(errno, std::generic_category(), "PR_SET_CHILD_SUBREAPER");
  }
  const pid_t pid = fork();
  if (pid == -1) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) become_child(args.data(), env.data(), parent, ends, close_limit);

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
  lock.unlock();
  // The child's ends are closed here, so that our reads see the end of a pipe once the
  // child and all it started are gone. A failure from here on is handled by the destructor.
  child.command_writer_ = std::move(commands.second);
  child.answer_reader_ = std::move(answers.first);
  if (options.capture_stderr) {
    errors.second.reset();
    child.stderr_ = std::make_unique<StderrReader>(std::move(errors.first));
  }
  return child;
}

ChildProcess::ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      command_writer_(std::move(other.command_writer_)),
      answer_reader_(std::move(other.answer_reader_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill();
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    command_writer_ = std::move(other.command_writer_);
    answer_reader_ = std::move(other.answer_reader_);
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

void kill_all_child_processes() noexcept {
  std::vector<pid_t> children;
  try {
    children = children_in_proc();
  } catch (...) {
    // Out of memory: the children we started are still killed, which is what matters most.
  }
  std::lock_guard lock(registry_mutex);
  for (const pid_t pid : live_children) kill_group(pid);
  try {
    for (const pid_t pid : children) {
      if (is_adopted(pid)) ::kill(pid, SIGKILL);
    }
  } catch (...) {
    // Out of memory: as above.
  }
}

namespace {

bool starts_with_error(std::string_view line) {
  const auto start = line.find_first_not_of(" \t[");
  if (start == std::string_view::npos) return false;
  std::string word(line.substr(start, 5));
  for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return word == "error";
}

}  // namespace

std::string last_error_line(const std::string& stderr_tail) {
  constexpr std::size_t kMaxLine = 200;
  // Progress bars end their lines with carriage returns.
  std::vector<std::string_view> lines;
  std::string_view rest = stderr_tail;
  while (!rest.empty()) {
    const auto end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (lines.empty()) return {};
  std::string_view chosen = lines.back();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (starts_with_error(*it)) {
      chosen = *it;
      break;
    }
  }
  // Its indent is not part of what it says.
  while (!chosen.empty() && (static_cast<unsigned char>(chosen[0]) <= 0x20 || chosen[0] == 0x7F))
    chosen.remove_prefix(1);
  constexpr std::string_view kCutMark = "...";
  return terminal_line(chosen, kMaxLine + kCutMark.size(), kCutMark);
}

bool every_child_process_ended() noexcept {
  try {
    for (const pid_t pid : children_in_proc()) {
      // A zombie writes nothing any more; one gone meanwhile reads as nothing.
      const auto stat = read_proc_stat(pid);
      if (stat && stat->parent == getpid() && stat->state != 'Z' && stat->state != 'X')
        return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace varrowen
