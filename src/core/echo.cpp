/*
 * Prints whole lines to standard output under one lock, with an atomic switch that is checked
 * before the lock is taken.
 */
#include "core/echo.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace varrowen {

namespace {
std::atomic<bool> echo_enabled{true};
}  // namespace

void echo(std::string_view line) {
  if (!echo_enabled.load(std::memory_order_relaxed)) return;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cout << line << '\n' << std::flush;
}

void set_echo_enabled(bool enabled) {
  echo_enabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace varrowen
