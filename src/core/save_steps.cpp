/*
 * Passes each finished step's name to one process-wide listener.
 */
#include "core/save_steps.h"

#include <atomic>

namespace varrowen {

namespace {

std::atomic<SaveStepListener> listening{nullptr};

}  // namespace

void listen_to_save_steps(SaveStepListener listener) noexcept {
  listening.store(listener, std::memory_order_release);
}

void save_step_done(std::string_view step) noexcept {
  if (const SaveStepListener listener = listening.load(std::memory_order_acquire)) {
    // An exception leaving this noexcept function would end the program, so the listener's are
    // dropped.
    try {
      listener(step);
    } catch (...) {
    }
  }
}

}  // namespace varrowen
