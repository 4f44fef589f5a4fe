#include "app/thread_it.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/task_ended.h"

namespace varrowen {

namespace {

using namespace std::chrono_literals;

struct Case {
  const char* name;
  std::function<void()> command;
  std::string expected_err;  // empty when nothing may be written
};

TEST(RunTask, ReportsOnlyUnexpectedFailures) {
  const Case cases[] = {
      {"completes", [] {}, ""},
      {"ends its task", [] { throw TaskEnded(); }, ""},
      {"fails", [] { throw std::runtime_error("connection refused"); }, "connection refused\n"},
      {"throws a non-standard value", [] { throw 42; }, "unknown failure in a worker\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream err;
    EXPECT_NO_THROW(run_task(c.command, err));
    EXPECT_EQ(err.str(), c.expected_err);
  }
}

// Workers outlive the test's stack: what they touch is shared with them.
template <typename T>
using Shared = std::shared_ptr<std::promise<T>>;

template <typename T>
Shared<T> make_shared_promise() {
  return std::make_shared<std::promise<T>>();
}

TEST(ThreadIt, ReturnsBeforeTheCommandEndsAndRunsItElsewhere) {
  auto released = make_shared_promise<void>();
  auto finished = make_shared_promise<std::pair<bool, std::thread::id>>();
  thread_it([finished, go = released->get_future().share()] {
    // Released only once thread_it has returned: a thread_it that waits for its worker
    // makes this time out.
    const bool was_released = go.wait_for(30s) == std::future_status::ready;
    finished->set_value({was_released, std::this_thread::get_id()});
  });
  released->set_value();
  auto result = finished->get_future();
  ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
  const auto [was_released, worker] = result.get();
  EXPECT_TRUE(was_released);
  EXPECT_NE(worker, std::this_thread::get_id());
}

// A failure that says when it has been dealt with: the worker's handler destroys it when it is
// done with it, while a failure that escaped would have ended the program.
class HandledFailure : public std::logic_error {
 public:
  struct Signal {
    std::promise<void> handled;
    std::once_flag once;
  };
  explicit HandledFailure(std::shared_ptr<Signal> signal)
      : std::logic_error("worker fails on purpose"), signal_(std::move(signal)) {}
  HandledFailure(const HandledFailure&) = default;
  ~HandledFailure() override {
    std::call_once(signal_->once, [this] { signal_->handled.set_value(); });
  }

 private:
  std::shared_ptr<Signal> signal_;
};

TEST(ThreadIt, AFailingWorkerLeavesTheOthersRunning) {
  auto signal = std::make_shared<HandledFailure::Signal>();
  auto second_done = make_shared_promise<void>();
  thread_it([signal] { throw HandledFailure(signal); });
  ASSERT_EQ(signal->handled.get_future().wait_for(30s), std::future_status::ready);
  thread_it([second_done] { second_done->set_value(); });
  EXPECT_EQ(second_done->get_future().wait_for(30s), std::future_status::ready);
}

}  // namespace

}  // namespace varrowen
