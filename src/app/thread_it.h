#pragma once

#include <functional>
#include <iosfwd>

namespace varrowen {

// Runs `command` to its end in the calling thread. A task that ends itself (TaskEnded) stops
// quietly; any other failure is written to `err` and stops only this run.
void run_task(const std::function<void()>& command, std::ostream& err);

// Starts a worker running `command` and returns at once. Nothing waits for the worker and it
// never holds the program open.
void thread_it(std::function<void()> command);

}  // namespace varrowen
