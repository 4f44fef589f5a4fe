#pragma once

#include <exception>

namespace varrowen {

// Thrown to end a command's task quietly: the worker stops, nothing more goes to the pane.
struct TaskEnded : std::exception {
  const char* what() const noexcept override { return "task ended"; }
};

}  // namespace varrowen
