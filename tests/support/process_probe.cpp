/*
 * Examines processes through signals and waitpid, through the entries under /proc, and through
 * files that other programs write. The /proc walks are not atomic: processes may start or end
 * meanwhile, and one whose stat cannot be read is skipped. The two waits poll every 10 ms against
 * a steady clock, so a change of the wall time does not affect them.
 */
#include "support/process_probe.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "process/proc_stat.h"

namespace varrowen {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

bool process_exists(pid_t pid) {
  // Signal 0 delivers nothing and only tests the pid; a refusal such as EPERM still means that the
  // process exists.
  return kill(pid, 0) == 0 || errno != ESRCH;
}

void adopt_orphans() {
  // Orphans then get this process as their parent instead of init, which lets waitpid() in
  // ends_within() collect them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = steady_clock::now() + limit;
  for (;;) {
    const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
    if (reaped == pid) return true;
    if (reaped == -1) return !process_exists(pid);  // not ours: someone else reaped it
    if (steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The blocking wait after the kill collects the zombie, so the pid does not linger.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

std::vector<pid_t> children_of_this_process() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const auto pid = proc_number<pid_t>(it->path().filename().string());
    if (!pid) continue;
    const auto stat = read_proc_stat(*pid);
    if (stat && stat->parent == self) children.push_back(*pid);
  }
  return children;
}

std::vector<pid_t> process_tree_of(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (parent, pid)
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const auto pid = proc_number<pid_t>(it->path().filename().string());
    if (!pid) continue;
    if (const auto stat = read_proc_stat(*pid)) parents.emplace_back(stat->parent, *pid);
  }
  std::vector<pid_t> tree = {root};
  // Indexes, not iterators, because the tree grows while it is walked. With root 10 and pairs (10,
  // 11) and (11, 12), the first round adds 11 and the second adds 12.
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [parent, pid] : parents)
      if (parent == tree[i]) tree.push_back(pid);
  return tree;
}

std::optional<std::string> flag_value_of(pid_t pid, std::string_view flag) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string line{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string_view rest = line;
  while (!rest.empty()) {
    // Arguments are separated by NUL bytes. Given "sh" and "--x=1" with the flag "--x=", the first
    // round drops three characters and the second returns "1". The min below covers a last
    // argument without a NUL.
    const std::string_view argument = rest.substr(0, rest.find('\0'));
    if (argument.starts_with(flag)) return std::string(argument.substr(flag.size()));
    rest.remove_prefix(std::min(rest.size(), argument.size() + 1));
  }
  return std::nullopt;
}

std::optional<fs::path> browser_profile_of(pid_t pid) {
  if (auto profile = flag_value_of(pid, "--user-data-dir=")) return fs::path(*profile);
  return std::nullopt;
}

std::vector<pid_t> read_pids(const fs::path& file) {
  std::ifstream in(file);
  std::vector<pid_t> pids;
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

bool wait_for_file(const fs::path& file, std::chrono::milliseconds limit) {
  const auto deadline = steady_clock::now() + limit;
  std::error_code ignored;
  // An empty file counts as not yet there, since creating a file and writing to it are separate
  // steps.
  while (!fs::exists(file) || fs::file_size(file, ignored) == 0) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace varrowen
