/*
 * Holds one process-wide level in an atomic, so threads may read it during a change.
 */
#include "core/verbosity.h"

#include <atomic>

namespace varrowen {

namespace {
std::atomic<Verbosity> current{Verbosity::normal};
}  // namespace

void set_verbosity(Verbosity verbosity) {
  // Relaxed order publishes no other data written before it.
  current.store(verbosity, std::memory_order_relaxed);
}

Verbosity verbosity() {
  return current.load(std::memory_order_relaxed);
}

}  // namespace varrowen
