#pragma once

struct sockaddr;

namespace varrowen {

// Whether `address` (IPv4 or IPv6) is one of this machine's own: an address of any of its
// interfaces as they stand now, or the IPv4-mapped, -compatible or NAT64 form of an own IPv4
// address. A service bound to 0.0.0.0 answers on every one of them, whatever its range.
bool is_own_address(const sockaddr* address);

}  // namespace varrowen
