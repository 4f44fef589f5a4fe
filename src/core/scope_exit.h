#pragma once

#include <type_traits>
#include <utility>

namespace varrowen {

// Runs `on_exit` when the scope it was made in ends, by a return or by an exception. The
// callable runs in a destructor, during unwinding too, so it must be declared noexcept: a
// guard whose work can fail is written out where the failure can be handled.
template <class OnExit>
class ScopeExit {
  static_assert(std::is_nothrow_invocable_v<OnExit&>, "a scope guard's callable must be noexcept");

 public:
  explicit ScopeExit(OnExit on_exit) noexcept(std::is_nothrow_move_constructible_v<OnExit>)
      : on_exit_(std::move(on_exit)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() noexcept { on_exit_(); }

 private:
  OnExit on_exit_;
};

}  // namespace varrowen
