#pragma once

#include <stdexcept>

namespace varrowen {

// This attempt at a page failed, because what(). Thrown inside an engine and turned into its
// RenderOutcome there; the kinds below tell what becomes of the browser. Thrown as itself for a
// bound of ours or a file of ours: the browser is fine, only the page's tab is closed.
class AttemptFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The browser broke the conversation: it closed its pipe, sent what is not a message, sent
// more than a message may hold, or did not answer in time, or the pipe itself failed. The
// browser is then of no more use and must be killed.
class DevToolsBroken : public AttemptFailed {
 public:
  using AttemptFailed::AttemptFailed;
};

// The browser answered a command with an error: the browser itself is still fine.
class DevToolsRefused : public AttemptFailed {
 public:
  using AttemptFailed::AttemptFailed;
};

}  // namespace varrowen
