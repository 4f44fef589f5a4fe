#pragma once

#include <string>

namespace varrowen {

// What writing one format of a page came to.
struct FormatWritten {
  bool written = false;
  std::string problem;     // why not, when not written (one line)
  std::string image_note;  // when written: the images left as web addresses (one line, or empty)
};

}  // namespace varrowen
