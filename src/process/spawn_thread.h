#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process/child_process.h"

namespace varrowen {

// How a child is started: ChildProcess::spawn, on the calling thread or another one.
using SpawnChild =
    std::function<ChildProcess(const std::vector<std::string>& argv, const SpawnOptions& options)>;

// A thread that starts children for other threads. A child dies with the thread that started
// it, so one that is to outlive the short-lived thread that wants it (a browser kept between
// the window's commands, each of which runs on a thread of its own) is started here instead.
// What it started dies, at the latest, when this goes away; each child's owner still kills and
// reaps its own, and is best gone first.
class SpawnThread {
 public:
  SpawnThread();
  ~SpawnThread();
  SpawnThread(const SpawnThread&) = delete;
  SpawnThread& operator=(const SpawnThread&) = delete;

  // ChildProcess::spawn(argv, options), run on this thread; throws what it throws. The thread
  // does nothing else, so the wait is as long as a fork.
  ChildProcess spawn(const std::vector<std::string>& argv, const SpawnOptions& options);

  // spawn() as a SpawnChild; this must outlive it.
  SpawnChild spawner() {
    return [this](const std::vector<std::string>& argv, const SpawnOptions& options) {
      return spawn(argv, options);
    };
  }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable asked_;
  std::deque<std::packaged_task<ChildProcess()>> requests_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is made
};

}  // namespace varrowen
