#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varrowen {

// What a child program's process tree costs the machine right now, read from /proc.
//
// The tree is the root with its descendants, plus the members of the root's process group that
// are not among them: orphans of the tree, which this process adopts as their subreaper (see
// ChildProcess), and their descendants.
struct ProcessTreeUsage {
  // Resident sizes summed over the tree: cheap to read, and never less than the memory the
  // tree really holds, but a page shared by several members counts once for each (for
  // Chromium twice the truth). Virtual sizes would count address space only reserved.
  std::uint64_t resident_bytes = 0;
  // Processor time (user and system) of the members, with what their ended and reaped
  // children used. A member's child reaped by a process outside the tree is not counted.
  std::chrono::microseconds cpu{0};
  // The members read, the root first.
  std::vector<pid_t> members;
  // False when the tree was larger than kMaxTreeProcesses, or its threads more than could be
  // read: the figures then count only the part read.
  bool complete = true;
};

// The most processes read in one measure, so that a tree that forks without end cannot make
// the measure itself unbounded.
inline constexpr std::size_t kMaxTreeProcesses = 256;

// Measures the tree of `root`, a child of this process not yet reaped (so that its pid cannot
// have been reused). A root that has gone gives an empty tree. Reads a few small files per
// member: tens of microseconds for a one-process child.
ProcessTreeUsage measure_process_tree(pid_t root);

// The memory `members` hold, each page shared among them counted once in shares (the summed
// proportional set size). Exact, but the kernel walks each process's page tables for it: about
// a millisecond per hundred MiB mapped, so it is read only when the resident sum is not enough.
std::uint64_t proportional_memory(const std::vector<pid_t>& members);

}  // namespace varrowen
