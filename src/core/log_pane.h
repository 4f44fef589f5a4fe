#pragma once

#include <string>

namespace varrowen {

// Where commands report to the user. The window's pane carries each call over to the GUI
// thread in the order a worker made it; tests record the calls.
class LogPane {
 public:
  virtual ~LogPane() = default;
  virtual void clear() = 0;
  // Inserts text at the very end; the text carries its own line breaks.
  virtual void append(const std::string& text) = 0;
  virtual void scroll_to_end() = 0;
};

}  // namespace varrowen
