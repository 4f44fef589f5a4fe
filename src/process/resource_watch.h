#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/settings.h"
#include "process/process_tree.h"

namespace varrowen {

// The bounds on one child program (an engine's attempt, pandoc) besides its wall-clock time limit.
struct ResourceLimits {
  std::uint64_t memory_mib = 1024;  // the whole process tree's memory at any moment
  std::chrono::seconds cpu{60};     // processor time the tree used since the attempt started
};

ResourceLimits resource_limits(const EngineSettings& engine);

// Watches one attempt's process tree against its limits. Made when the attempt starts; an
// engine then calls exceeded() every kCheckInterval or so while it waits, and kills the tree
// (ChildProcess::kill) when it answers a cause:
//
//   ResourceWatch watch(child.pid(), limits);
//   ...
//   if (auto cause = watch.exceeded()) { child.kill(); return failure(*cause); }
//
// Processor time is counted from the watch's construction, so a browser that lives across
// several attempts is charged for each attempt's share alone; memory is the tree's total now.
class ResourceWatch {
 public:
  // Whether what the tree used before the watch counts: a process started for the attempt,
  // before the attempt began (a browser started while the page's title was read), is charged
  // for its whole life.
  enum class CountFrom { now, process_start };

  // Memory can grow by a few hundred MiB a second (a page inflating a compressed body); checks
  // this often keep the overshoot well under the limit's margin, at a cost of tens of
  // microseconds each for a one-process child.
  static constexpr std::chrono::milliseconds kCheckInterval{100};

  // `root` is a child of this process, not yet reaped.
  ResourceWatch(pid_t root, ResourceLimits limits, CountFrom from = CountFrom::now);

  // The bound passed, as the cause of the attempt's failure ("memory limit 1024 MiB reached",
  // "processor time limit 60 s reached"); nothing while the tree is within its limits.
  std::optional<std::string> exceeded();

  // What the checks so far saw: the highest memory figure (resident while that stayed under
  // the limit, proportional past it) and the processor time used since the start.
  std::uint64_t peak_memory_bytes() const { return peak_memory_bytes_; }
  std::chrono::microseconds cpu_used() const { return cpu_used_; }

 private:
  std::uint64_t memory_now(const ProcessTreeUsage& usage);

  pid_t root_;
  ResourceLimits limits_;
  std::uint64_t memory_limit_bytes_;
  std::chrono::microseconds cpu_baseline_;
  std::chrono::microseconds cpu_used_{0};
  std::uint64_t peak_memory_bytes_ = 0;
  // The last exact (proportional) reading, and the resident sum at that moment.
  std::optional<std::uint64_t> exact_bytes_;
  std::uint64_t resident_at_exact_ = 0;
  std::chrono::steady_clock::time_point exact_time_;
};

}  // namespace varrowen
