#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace varrowen {

// An address to connect to.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// An address written out ("192.0.2.7", "2001:db8::7"); nothing when it is none.
std::optional<SocketAddress> parse_address(const std::string& text, std::uint16_t port);

// An IPv4 or IPv6 address as inet_ntop writes it, so that spellings compare equal; empty for
// any other family.
std::string written_out(const sockaddr* address);
// The same of an address written out; `text` itself when it is none.
std::string written_out(const std::string& text);

// The IPv4 address an IPv6 one stands for, when it is an IPv4-mapped, -compatible or NAT64
// (64:ff9b::/96) one: it leads where that IPv4 address leads.
bool embedded_ipv4(const in6_addr& address, in_addr& v4);

}  // namespace varrowen
