#pragma once

#include <optional>
#include <string>

namespace varrowen {

// This machine's first IPv4 address that is not loopback (eth0's, say), on an interface that is
// up, which a service bound to 0.0.0.0 answers on; nothing on a machine without one.
std::optional<std::string> first_own_address();

}  // namespace varrowen
