/*
 * Blocks the watched signals, then lets a single thread collect them with sigwait.
 */
#include "cli/interrupt_watcher.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "cli/exit_status.h"

namespace varrowen {

namespace {

// SIGUSR1 only wakes the waiting thread when the watcher goes away.
sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGPIPE);
  sigaddset(&set, SIGUSR1);
  return set;
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void(int signal)> on_signal) {
  const sigset_t set = watched_signals();
  // Blocked before the thread starts, so that it inherits the mask sigwait relies on.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  waiter_ = std::thread([set, on_signal = std::move(on_signal)] {
    int signal = 0;
    while (sigwait(&set, &signal) == 0) {
      if (signal == SIGUSR1) return;
      on_signal(signal);
      _exit(ended_by_signal(signal));
    }
  });
}

InterruptWatcher::~InterruptWatcher() {
  // Being blocked in the waiter, the signal stays pending if sigwait has not been reached yet, so
  // the stop is not lost.
  pthread_kill(waiter_.native_handle(), SIGUSR1);
  waiter_.join();
}

}  // namespace varrowen
