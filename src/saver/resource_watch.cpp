#include "saver/resource_watch.h"

#include <algorithm>

ResourceLimits resource_limits(const PdfSettings& pdf) {
  return {pdf.memory_limit_mib, pdf.cpu_limit};
}

ResourceWatch::ResourceWatch(pid_t root, ResourceLimits limits)
    : root_(root), limits_(limits), cpu_baseline_(measure_process_tree(root).cpu) {}

std::optional<std::string> ResourceWatch::exceeded() {
  const ProcessTreeUsage usage = measure_process_tree(root_);
  peak_memory_bytes_ = std::max(peak_memory_bytes_, usage.memory_bytes);
  // Processor time used never shrinks; the measure can, when a member ends and is reaped by a
  // process outside the tree, or between reading a parent and its ended child. The highest
  // figure seen stands.
  cpu_used_ = std::max(cpu_used_, usage.cpu - cpu_baseline_);

  if (usage.memory_bytes >= limits_.memory_mib * 1024 * 1024)
    return "memory limit " + std::to_string(limits_.memory_mib) + " MiB reached";
  if (cpu_used_ >= limits_.cpu)
    return "processor time limit " + std::to_string(limits_.cpu.count()) + " s reached";
  // Past this the figures above leave out the rest of the tree, and no page needs so many.
  if (!usage.complete) return "process limit " + std::to_string(kMaxTreeProcesses) + " reached";
  return std::nullopt;
}
