#pragma once

namespace varrowen {

// Closing every descriptor a child must not inherit, between fork and exec. Everything here but
// descriptor_close_limit() is async-signal-safe: no allocation, no lock, only system calls.

// The descriptor numbers close_descriptors_from() tries one by one when it has nothing better:
// the soft RLIMIT_NOFILE, at most 65536 so that the last resort stays a matter of milliseconds.
// Read before fork (getrlimit is not on the async-signal-safe list).
int descriptor_close_limit();

// Closes every open descriptor from `first` up: with close_range where the kernel has it (from
// Linux 5.9, and a sandbox may refuse it), or else each one /proc/self/fd lists, or else every
// number below `limit`.
void close_descriptors_from(int first, int limit) noexcept;

// The two fallbacks by themselves. The first gives false when /proc/self/fd cannot be read, and
// then may have closed only some.
bool close_listed_descriptors_from(int first) noexcept;
void close_numbered_descriptors_from(int first, int limit) noexcept;

}  // namespace varrowen
