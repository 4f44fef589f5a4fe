#include "process/resource_watch.h"

#include <algorithm>

namespace varrowen {

namespace {

// How long an exact memory reading stands in for the next ones, adjusted by how the resident
// sum moved since, while that sum is past the limit (a browser's usually is).
constexpr auto kExactReadingLife = std::chrono::seconds(1);

}  // namespace

ResourceLimits resource_limits(const EngineSettings& engine) {
  return {engine.memory_limit_mib, engine.cpu_limit};
}

ResourceWatch::ResourceWatch(pid_t root, ResourceLimits limits, CountFrom from)
    : root_(root),
      limits_(limits),
      memory_limit_bytes_(limits.memory_mib * 1024 * 1024),
      cpu_baseline_(from == CountFrom::now ? measure_process_tree(root).cpu
                                           : std::chrono::microseconds(0)) {}

std::optional<std::string> ResourceWatch::exceeded() {
  const ProcessTreeUsage usage = measure_process_tree(root_);
  const std::uint64_t memory = memory_now(usage);
  peak_memory_bytes_ = std::max(peak_memory_bytes_, memory);
  // Processor time used never shrinks; the measure can, when a member ends and is reaped by a
  // process outside the tree, or between reading a parent and its ended child. The highest
  // figure seen stands.
  cpu_used_ = std::max(cpu_used_, usage.cpu - cpu_baseline_);

  if (memory >= memory_limit_bytes_)
    return "memory limit " + std::to_string(limits_.memory_mib) + " MiB reached";
  if (cpu_used_ >= limits_.cpu)
    return "processor time limit " + std::to_string(limits_.cpu.count()) + " s reached";
  // Past this the figures above leave out the rest of the tree, and no page needs so many.
  if (!usage.complete) return "process limit " + std::to_string(kMaxTreeProcesses) + " reached";
  return std::nullopt;
}

// The tree's memory for judging it: the resident sum while that is under the limit (it is
// never less than the truth); past it, the exact proportional figure, read afresh when the
// estimate from the last one reaches the limit or has stood for kExactReadingLife. So the
// costly reading is taken only near the limit, and a bound is only ever passed on it.
std::uint64_t ResourceWatch::memory_now(const ProcessTreeUsage& usage) {
  const std::uint64_t resident = usage.resident_bytes;
  if (resident < memory_limit_bytes_) return resident;
  const auto now = std::chrono::steady_clock::now();
  if (exact_bytes_ && now - exact_time_ < kExactReadingLife) {
    // Growth since shows in the resident sum as it does in the proportional one.
    const std::uint64_t estimate = resident > resident_at_exact_
                                       ? *exact_bytes_ + (resident - resident_at_exact_)
                                       : *exact_bytes_;
    if (estimate < memory_limit_bytes_) return estimate;
  }
  exact_bytes_ = proportional_memory(usage.members);
  resident_at_exact_ = resident;
  exact_time_ = now;
  return *exact_bytes_;
}

}  // namespace varrowen
