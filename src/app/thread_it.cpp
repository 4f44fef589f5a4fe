#include "app/thread_it.h"

#include <exception>
#include <iostream>
#include <ostream>
#include <thread>

#include "core/task_ended.h"

namespace varrowen {

void run_task(const std::function<void()>& command, std::ostream& err) {
  try {
    command();
  } catch (const TaskEnded&) {
    // The command already said what the user needs to know.
  } catch (const std::exception& e) {
    err << e.what() << std::endl;
  } catch (...) {
    // An escaping exception would end the whole program, not just this worker.
    err << "unknown failure in a worker" << std::endl;
  }
}

void thread_it(std::function<void()> command) {
  std::thread([command = std::move(command)] { run_task(command, std::cerr); }).detach();
}

}  // namespace varrowen
