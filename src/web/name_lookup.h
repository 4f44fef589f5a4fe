#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace varrowen {

// The addresses of `name` (a host name, or an address written out), as text, looked up with
// c-ares in the hosts file and the system's name servers within `bound`: empty when the name
// has none, or they were not known in time. Never waits past the bound, unlike getaddrinfo.
std::vector<std::string> look_up_addresses(const std::string& name,
                                           std::chrono::milliseconds bound);

}  // namespace varrowen
