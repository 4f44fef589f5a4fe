#include "process/spawn_thread.h"

namespace varrowen {

SpawnThread::SpawnThread() : thread_([this] { run(); }) {}

SpawnThread::~SpawnThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  asked_.notify_one();
  thread_.join();
}

ChildProcess SpawnThread::spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  // The caller waits for the answer, so the task may refer to its arguments.
  std::packaged_task<ChildProcess()> task(
      [&argv, &options] { return ChildProcess::spawn(argv, options); });
  std::future<ChildProcess> started = task.get_future();
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(task));
  }
  asked_.notify_one();
  return started.get();
}

void SpawnThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    asked_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
    // Requests still queued are answered before the end: their callers are waiting.
    if (requests_.empty()) return;
    std::packaged_task<ChildProcess()> task = std::move(requests_.front());
    requests_.pop_front();
    lock.unlock();
    task();  // what the spawn throws goes to the caller
    lock.lock();
  }
}

}  // namespace varrowen
