#pragma once

#include <cstdint>
#include <string>

namespace varrowen {

// A size as a message says it: "1 GiB", "64 MiB", or "1000 bytes" when it is no whole number
// of either. For bounds named by a constant, so that the message follows the constant.
std::string describe_bytes(std::uintmax_t bytes);

}  // namespace varrowen
