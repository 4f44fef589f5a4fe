#pragma once

#include <algorithm>

namespace varrowen {

// How a command's run went, worst last, so that the outcome of several runs is the greatest.
// The window ignores it; the command line turns it into its exit status. An input refused
// inside the link collection ends the task with TaskEnded instead (its message is in the pane).
enum class Outcome {
  done = 0,     // every page found was saved (or, for the preview, listed)
  missed = 1,   // at least one page was not: given up, unreadable title, or the "404" page
  refused = 2,  // the input was refused with its message
};

inline Outcome worse(Outcome a, Outcome b) {
  return std::max(a, b);
}

}  // namespace varrowen
