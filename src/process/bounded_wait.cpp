/*
 * Waits in slices and checks the bounds between them, so a child that ends within a slice is
 * reported by its status even if it passed a bound meanwhile.
 */
#include "process/bounded_wait.h"

#include <algorithm>

namespace varrowen {

BoundedWait wait_within_bounds(ChildProcess& child, const std::string& program,
                               std::chrono::seconds time_limit, const ResourceLimits& limits,
                               const OtherBound& other) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + time_limit;
  ResourceWatch watch(child.pid(), limits);
  for (;;) {
    // Rounded up: with 0.4 ms left the wait is 1 ms, where rounding down would spin on zero-length
    // waits until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    const auto step = std::clamp(left, std::chrono::milliseconds(0), ResourceWatch::kCheckInterval);
    if (auto status = child.wait_for(step)) return {status, {}};
    std::optional<std::string> bound = watch.exceeded();
    if (!bound && other) bound = other();
    if (!bound && clock::now() >= deadline) {
      bound = program + " ran past " + std::to_string(time_limit.count()) + " s and was killed";
    }
    if (bound) {
      child.kill();
      return {std::nullopt, std::move(*bound)};
    }
  }
}

}  // namespace varrowen
