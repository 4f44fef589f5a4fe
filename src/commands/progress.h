#pragma once

#include <cstddef>
#include <string>

namespace varrowen {

// Told by the search commands how far they are, for a front end that shows it outside the
// pane. Nothing of it reaches the pane.
class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  virtual void found(std::size_t total) = 0;             // pages the search found
  virtual void working_on(const std::string& what) = 0;  // an address, then its title
  virtual void finished(std::size_t count) = 0;          // pages finished so far
};

}  // namespace varrowen
