#pragma once

#include <functional>
#include <thread>

namespace varrowen {

// Ends the process on SIGINT, SIGTERM or SIGPIPE the way closing the window does, without
// running any of the program's code inside a signal handler: the signals are blocked in every
// thread (threads started later inherit that) and one thread of its own waits for them. It
// then runs `on_signal` there, an ordinary thread, and ends the process at once with 128 + the
// signal's number (130, 143, 141). Child processes unblock the signals for themselves.
// With SIGPIPE blocked, a write to a closed pipe fails with EPIPE instead of killing the
// process on the spot: the writer sees it and can end the run the same way.
// Make it before any other thread; destroying it stops the waiting thread.
class InterruptWatcher {
 public:
  explicit InterruptWatcher(std::function<void(int signal)> on_signal);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  std::thread waiter_;
};

}  // namespace varrowen
