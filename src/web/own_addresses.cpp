/*
 * Checks an address against those of the machine's interfaces, listed by getifaddrs. An IPv6
 * address that embeds an IPv4 one is compared in both forms during a single pass over the list.
 */
#include "web/own_addresses.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "web/socket_address.h"

namespace varrowen {

namespace {

struct IfaddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

bool is_own_address(const sockaddr* address) {
  in_addr v4{};
  const in6_addr* v6 = nullptr;
  bool is_v4 = false;
  if (address->sa_family == AF_INET) {
    v4 = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    is_v4 = true;
  } else if (address->sa_family == AF_INET6) {
    v6 = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    is_v4 = embedded_ipv4(*v6, v4);
  } else {
    return false;
  }
  // Read afresh each time: interfaces come and go (a VPN, another network).
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return true;  // not known: the safe side
  const std::unique_ptr<ifaddrs, IfaddrsDeleter> list(raw);
  for (const ifaddrs* i = list.get(); i != nullptr; i = i->ifa_next) {
    const sockaddr* own = i->ifa_addr;
    // An interface without an address has a null ifa_addr, whose family must not be read.
    if (own == nullptr) continue;
    if (is_v4 && own->sa_family == AF_INET &&
        reinterpret_cast<const sockaddr_in*>(own)->sin_addr.s_addr == v4.s_addr)
      return true;
    // Only the 16 address bytes count; port and scope id play no part.
    if (v6 != nullptr && own->sa_family == AF_INET6 &&
        std::memcmp(&reinterpret_cast<const sockaddr_in6*>(own)->sin6_addr, v6, sizeof *v6) == 0)
      return true;
  }
  return false;
}

}  // namespace varrowen
