#pragma once

#include <string>

namespace varrowen {

// The three single-line entries, read as typed at the moment a command asks (nothing trimmed).
class Entries {
 public:
  virtual ~Entries() = default;
  virtual std::string page_address() = 0;  // e_1
  virtual std::string keyword() = 0;       // e_key
  virtual std::string page_count() = 0;    // e_page
};

}  // namespace varrowen
