/*
 * Keeps one set of page engines between commands and ends it after an idle spell. lend() hands it
 * to one borrower at a time, give_back() restarts the idle clock, and the watcher thread or
 * close() takes it down; mutex_ guards the state they share.
 */
#include "commands/kept_engines.h"

namespace varrowen {

namespace {

EngineSetup spawning_on(EngineSetup settings, SpawnThread& thread) {
  settings.spawn_browser = thread.spawner();
  return settings;
}

}  // namespace

KeptEngines::KeptEngines(const EngineSetup& settings, const TrustedAuthorities& trust,
                         std::chrono::seconds idle)
    : settings_(spawning_on(settings, spawner_)),
      trust_(trust),
      idle_(idle),
      idle_watch_([this] { watch_idle(); }) {}

KeptEngines::~KeptEngines() {
  close();
  {
    // Set under the lock, so that the watcher cannot test ending_ and then sleep past the notify.
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  idle_watch_.join();
}

std::optional<KeptEngines::Loan> KeptEngines::lend() {
  std::lock_guard lock(mutex_);
  if (lent_ || closed_) return std::nullopt;
  if (!engines_) engines_ = std::make_unique<EnginesInPlace>(settings_, trust_);
  lent_ = true;
  return Loan(*this);
}

void KeptEngines::give_back() noexcept {
  std::unique_ptr<EnginesInPlace> ended;
  {
    std::lock_guard lock(mutex_);
    lent_ = false;
    given_back_ = Clock::now();
    // close() leaves lent engines alone, so the return that follows it ends them here.
    if (closed_) ended = std::move(engines_);
  }
  changed_.notify_all();
  // `ended`, if any, goes here, outside the lock: a browser takes a moment to kill.
}

void KeptEngines::close() noexcept {
  std::unique_ptr<EnginesInPlace> ended;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (!lent_) ended = std::move(engines_);
  }
  changed_.notify_all();
}

pid_t KeptEngines::browser_pid() {
  std::lock_guard lock(mutex_);
  return engines_ && !lent_ ? engines_->engines.browser_pid() : -1;
}

void KeptEngines::watch_idle() noexcept {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!engines_ || lent_) {
      changed_.wait(lock);
      continue;
    }
    const Clock::time_point end = given_back_ + idle_;
    if (Clock::now() < end) {
      changed_.wait_until(lock, end);
      continue;
    }
    // engines_ is null before the lock is dropped, so a lend() during the slow kill makes new
    // engines instead of taking these.
    std::unique_ptr<EnginesInPlace> ended = std::move(engines_);
    lock.unlock();
    ended.reset();
    lock.lock();
  }
}

}  // namespace varrowen
