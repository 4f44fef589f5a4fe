#pragma once

#include <functional>
#include <thread>

// Ends the process on SIGINT or SIGTERM the way closing the window does, without running any
// of the program's code inside a signal handler: the two signals are blocked in every thread
// (threads started later inherit that) and one thread of its own waits for them. It then runs
// `on_signal` there, an ordinary thread, and ends the process at once with 128 + the signal's
// number (130, 143). Child processes unblock the signals for themselves.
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
