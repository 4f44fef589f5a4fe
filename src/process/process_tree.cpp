#include "process/process_tree.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/proc_stat.h"

namespace varrowen {

namespace {

// Reads per measure of the per-thread children lists: a browser runs a few dozen threads in
// each of about ten processes; a tree past this is not a page being printed.
constexpr std::size_t kMaxChildrenReads = 4096;

// The process's proportional set size from smaps_rollup, or nothing when it has none (it has
// gone, is a zombie, or the kernel has no smaps_rollup).
std::optional<std::uint64_t> proportional_set_size(pid_t pid) {
  std::array<char, 4096> buffer;
  const auto text = read_proc_file("/proc/" + std::to_string(pid) + "/smaps_rollup", buffer);
  if (!text) return std::nullopt;
  constexpr std::string_view key = "\nPss:";
  const auto at = text->find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = text->substr(at + key.size());
  value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
  value = value.substr(0, value.find(' '));
  const auto kib = proc_number<std::uint64_t>(value);
  if (!kib) return std::nullopt;
  return *kib * 1024;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Walks the tree, each step bounded.
class TreeWalk {
 public:
  explicit TreeWalk(pid_t root) : root_(root) {}

  ProcessTreeUsage run() {
    const auto root_stat = read_proc_stat(root_);
    if (!root_stat) return usage_;
    group_ = root_stat->group;
    add(root_, *root_stat);
    for (std::size_t next = 0; next < usage_.members.size(); ++next)
      add_children_of(usage_.members[next]);
    // Orphans of the group came to this process; what they started is walked like the rest.
    // Only a root that leads a group of its own (as ChildProcess makes it) has such a group.
    if (group_ != root_) return usage_;
    const std::size_t before_orphans = usage_.members.size();
    // An orphan goes to the subreaper's first live thread, the main one.
    for (const pid_t child : children_of_thread(getpid(), getpid())) {
      if (contains(child)) continue;
      const auto stat = read_proc_stat(child);
      if (stat && stat->group == group_ && stat->parent == getpid()) add(child, *stat);
    }
    for (std::size_t next = before_orphans; next < usage_.members.size(); ++next)
      add_children_of(usage_.members[next]);
    return usage_;
  }

 private:
  bool contains(pid_t pid) const {
    return std::find(usage_.members.begin(), usage_.members.end(), pid) != usage_.members.end();
  }

  void add(pid_t pid, const ProcStat& stat) {
    if (usage_.members.size() == kMaxTreeProcesses) {
      usage_.complete = false;
      return;
    }
    usage_.members.push_back(pid);
    static const long page_size = sysconf(_SC_PAGESIZE);
    usage_.resident_bytes += stat.resident_pages * static_cast<std::uint64_t>(page_size);
    static const long ticks_per_second = sysconf(_SC_CLK_TCK);
    usage_.cpu += std::chrono::microseconds(static_cast<std::int64_t>(
        stat.ticks * 1'000'000 / static_cast<std::uint64_t>(ticks_per_second)));
  }

  void add_children_of(pid_t parent) {
    for (const pid_t child : children_of(parent)) {
      if (contains(child)) continue;
      // A child that ended and was reaped since the list was read may have had its pid taken
      // by another process: the parent named in its stat tells.
      const auto stat = read_proc_stat(child);
      if (stat && stat->parent == parent) add(child, *stat);
    }
  }

  // The children of every thread of `pid` (a child belongs to the thread that started it).
  std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::unique_ptr<DIR, DirCloser> dir(opendir(tasks.c_str()));
    if (!dir) return children;
    while (const dirent* entry = readdir(dir.get())) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      const auto thread = proc_number<pid_t>(entry->d_name);
      if (!thread) continue;
      if (children_reads_ == kMaxChildrenReads) {
        usage_.complete = false;
        break;
      }
      const std::vector<pid_t> more = children_of_thread(pid, *thread);
      children.insert(children.end(), more.begin(), more.end());
    }
    return children;
  }

  // The children of one thread of `pid`, counted against kMaxChildrenReads.
  std::vector<pid_t> children_of_thread(pid_t pid, pid_t thread) {
    std::vector<pid_t> children;
    if (children_reads_ == kMaxChildrenReads) {
      usage_.complete = false;
      return children;
    }
    ++children_reads_;
    std::array<char, 16384> buffer;
    const auto text = read_proc_file(
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/children", buffer);
    if (!text) return children;
    if (text->size() == buffer.size()) usage_.complete = false;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const auto end = rest.find(' ');
      if (const auto child = proc_number<pid_t>(rest.substr(0, end))) children.push_back(*child);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return children;
  }

  pid_t root_;
  pid_t group_ = 0;
  std::size_t children_reads_ = 0;
  ProcessTreeUsage usage_;
};

}  // namespace

ProcessTreeUsage measure_process_tree(pid_t root) {
  return TreeWalk(root).run();
}

std::uint64_t proportional_memory(const std::vector<pid_t>& members) {
  static const long page_size = sysconf(_SC_PAGESIZE);
  std::uint64_t total = 0;
  for (const pid_t pid : members) {
    if (const auto bytes = proportional_set_size(pid)) {
      total += *bytes;
    } else if (const auto stat = read_proc_stat(pid)) {
      total += stat->resident_pages * static_cast<std::uint64_t>(page_size);  // no smaps_rollup
    }
  }
  return total;
}

}  // namespace varrowen
