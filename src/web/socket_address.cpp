/*
 * Converts between address text and socket addresses with inet_pton and inet_ntop, without looking
 * up names, and extracts the IPv4 address that an IPv6 one embeds.
 */
#include "web/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace varrowen {

std::optional<SocketAddress> parse_address(const std::string& text, std::uint16_t port) {
  SocketAddress address;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
  // IPv4 is tried first; the family, port and length are set only once the text has parsed.
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    address.length = sizeof(sockaddr_in);
    return address;
  }
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    address.length = sizeof(sockaddr_in6);
    return address;
  }
  return std::nullopt;
}

std::string written_out(const sockaddr* address) {
  char out[INET6_ADDRSTRLEN] = {};
  const void* bytes = nullptr;
  if (address->sa_family == AF_INET)
    bytes = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
  else if (address->sa_family == AF_INET6)
    bytes = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (bytes == nullptr || inet_ntop(address->sa_family, bytes, out, sizeof out) == nullptr)
    return {};
  return out;
}

// Parsing and writing again gives one spelling: 2001:DB8:0::7 becomes 2001:db8::7.
std::string written_out(const std::string& text) {
  const auto address = parse_address(text, 0);
  return address ? written_out(address->get()) : text;
}

bool embedded_ipv4(const in6_addr& address, in_addr& v4) {
  static const unsigned char zeros[12] = {};
  // The eight bytes not listed are zero, completing the 96-bit prefix.
  static const unsigned char nat64[12] = {0x00, 0x64, 0xFF, 0x9B};
  const unsigned char* b = address.s6_addr;
  const bool mapped = std::memcmp(b, zeros, 10) == 0 && b[10] == 0xFF && b[11] == 0xFF;
  if (!mapped && std::memcmp(b, zeros, 12) != 0 && std::memcmp(b, nat64, 12) != 0) return false;
  // Both sides are in network byte order, so nothing is swapped: 64:ff9b::c000:207 gives
  // 192.0.2.7.
  std::memcpy(&v4.s_addr, b + 12, 4);
  return true;
}

}  // namespace varrowen
