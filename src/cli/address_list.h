#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace varrowen {

// Bounds on an address list, so that an endless or binary input is refused, not held.
struct AddressListLimits {
  std::size_t max_line_bytes = 8 * 1024;
  std::size_t max_addresses = 10'000;
  std::size_t max_input_bytes = 16 * 1024 * 1024;  // blank lines included
};

// The addresses of a list with one a line (LF or CR LF) read from the file descriptor `fd` to
// its end, blank lines (nothing or only spaces and tabs) skipped, every other line taken as it
// stands. A list past a limit, or one that cannot be read to its end (a folder, an I/O error),
// gives the message that says why, and no addresses.
std::variant<std::vector<std::string>, std::string> read_address_list(
    int fd, const AddressListLimits& limits = {});

}  // namespace varrowen
