#include "process/child_registry.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "process/proc_stat.h"

namespace varrowen {

namespace {

// Past this, processes that do not die even of SIGKILL (stuck in the kernel) are left to a
// later sweep rather than holding up the attempt for ever.
constexpr auto kSweepLimit = std::chrono::seconds(10);

// The parent of process `pid`, or -1 when it is gone.
pid_t parent_of(pid_t pid) {
  const auto stat = read_proc_stat(pid);
  return stat ? stat->parent : -1;
}

// The children of this process as /proc shows them: every process is read, so this takes long
// on a busy machine, and is done without the registry's lock.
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

// Whether `pid` is a child of this process that ChildProcess did not start. Called with the
// registry's lock held, which keeps the answer true until the lock is let go.
bool is_adopted(pid_t pid) {
  return !live_children().contains(pid) && parent_of(pid) == getpid();
}

}  // namespace

std::mutex& child_registry_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<pid_t>& live_children() {
  static std::set<pid_t> children;
  return children;
}

void kill_group(pid_t pid) noexcept {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// /proc is read without the lock; each pid is looked at again under it right before it is
// killed or reaped, and the lock is let go between rounds.
void sweep_adopted_children() noexcept {
  try {
    const auto deadline = std::chrono::steady_clock::now() + kSweepLimit;
    std::vector<pid_t> dying;  // killed and not reaped yet
    while (std::chrono::steady_clock::now() <= deadline) {
      const bool read_proc = dying.empty();
      if (read_proc) dying = children_in_proc();
      bool any_adopted = false;
      {
        std::lock_guard lock(child_registry_mutex());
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

void kill_all_child_processes() noexcept {
  std::vector<pid_t> children;
  try {
    children = children_in_proc();
  } catch (...) {
    // Out of memory: the children we started are still killed, which is what matters most.
  }
  std::lock_guard lock(child_registry_mutex());
  for (const pid_t pid : live_children()) kill_group(pid);
  try {
    for (const pid_t pid : children) {
      if (is_adopted(pid)) ::kill(pid, SIGKILL);
    }
  } catch (...) {
    // Out of memory: as above.
  }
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
