#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

// What a converter's process tree costs the machine right now, read from /proc.
//
// The tree is the root with its descendants, plus the members of the root's process group that
// are not among them: orphans of the tree, which this process adopts as their subreaper (see
// ChildProcess), and their descendants.
struct ProcessTreeUsage {
  // Proportional set size summed over the tree: each page counted once across the processes
  // that share it. Resident sizes would count a browser's shared code once per process (twice
  // the truth for Chromium), and virtual sizes count address space it only reserves.
  std::uint64_t memory_bytes = 0;
  // Processor time (user and system) of the members, with what their ended and reaped
  // children used. A member's child reaped by a process outside the tree is not counted.
  std::chrono::microseconds cpu{0};
  std::size_t processes = 0;
  // False when the tree was larger than kMaxTreeProcesses, or its threads more than could be
  // read: the figures then count only the part read.
  bool complete = true;
};

// The most processes read in one measure, so that a tree that forks without end cannot make
// the measure itself unbounded.
inline constexpr std::size_t kMaxTreeProcesses = 256;

// Measures the tree of `root`, a child of this process not yet reaped (so that its pid cannot
// have been reused). A root that has gone gives an empty tree.
ProcessTreeUsage measure_process_tree(pid_t root);
