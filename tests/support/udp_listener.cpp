/*
 * Counts the datagrams that reach a set of local addresses sharing one port, and optionally the
 * mDNS traffic that mentions given names. The constructor binds the sockets, joins the multicast
 * group if names were given, and only then starts the thread that polls them. That thread is the
 * one writer of the two atomic counters, which callers may read while it runs. The destructor ends
 * it through an eventfd.
 */
#include "support/udp_listener.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace varrowen {

namespace {

constexpr int kTries = 20;

// A datagram socket bound to `address` at `port` (0: one the system chooses); empty when that
// cannot be had. `port` is set to the one bound.
UniqueFd bound_socket(const std::string& address, int& port) {
  // The storage has room for either family; the one whose text form parses sets the family, the
  // port field and the length passed to bind.
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *v6;
  } else {
    // Text that is no address throws instead of returning empty, because the caller's retries with
    // another port could not cure it.
    throw std::runtime_error("udp listener: not an address: " + address);
  }
  UniqueFd fd(::socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  auto* raw = reinterpret_cast<sockaddr*>(&storage);
  if (!fd || ::bind(fd.get(), raw, length) != 0 || ::getsockname(fd.get(), raw, &length) != 0)
    return {};
  port = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  return fd;
}

// A member of the mDNS group on the interface of `own` (an IPv4 address); empty when the
// machine lets no one join.
UniqueFd mdns_member(const std::string& own) {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const int yes = 1;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(5353);
  ip_mreq group{};
  inet_pton(AF_INET, "224.0.0.251", &group.imr_multiaddr);
  inet_pton(AF_INET, own.c_str(), &group.imr_interface);
  // Both reuse options must be set before bind, or port 5353 could not be shared with an mDNS
  // responder already running on the machine.
  if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0 ||
      ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      ::setsockopt(fd.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0)
    return {};
  return fd;
}

}  // namespace

UdpListener::UdpListener(const std::vector<std::string>& addresses,
                         std::vector<std::string> mdns_names)
    : mdns_names_(std::move(mdns_names)), wake_(::eventfd(0, EFD_CLOEXEC)) {
  // The first address picks the port; the others are bound at the same one, or all again.
  for (int tried = 1; sockets_.size() < addresses.size(); ++tried) {
    // Twenty full rounds are allowed; the check at the start of round 21 gives up. An empty
    // address list skips the loop and leaves the port at 0.
    if (tried > kTries) throw std::runtime_error("udp listener: cannot bind one port on all");
    // Each round drops the sockets of the last one and asks for a new port, since the old one was
    // taken on at least one address.
    sockets_.clear();
    port_ = 0;
    for (const std::string& address : addresses) {
      UniqueFd fd = bound_socket(address, port_);
      if (!fd) break;
      sockets_.push_back(std::move(fd));
    }
  }
  // A failed join is not an error: the mDNS count then simply stays at 0.
  if (!mdns_names_.empty())
    if (const auto own = first_own_address()) mdns_ = mdns_member(*own);
  if (!wake_) throw std::runtime_error("udp listener: no eventfd");
  thread_ = std::thread([this] { listen(); });
}

UdpListener::~UdpListener() {
  const std::uint64_t one = 1;
  if (::write(wake_.get(), &one, sizeof one) < 0) {
    // Cannot fail on a fresh eventfd.
  }
  thread_.join();
}

void UdpListener::listen() {
  std::vector<pollfd> polled;
  for (const UniqueFd& fd : sockets_) polled.push_back({fd.get(), POLLIN, 0});
  if (mdns_) polled.push_back({mdns_.get(), POLLIN, 0});
  // The wake descriptor goes last, where the loop below expects it: back() tests it, and i + 1 <
  // size() leaves it out of the reads.
  polled.push_back({wake_.get(), POLLIN, 0});
  std::array<char, 65536> datagram{};
  for (;;) {
    if (::poll(polled.data(), polled.size(), -1) <= 0 || polled.back().revents != 0) return;
    for (std::size_t i = 0; i + 1 < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      // MSG_DONTWAIT matters because Linux can report a datagram as ready and then discard it for
      // a bad checksum; a blocking read would then stall the thread and the destructor's join.
      const ssize_t got = ::recv(polled[i].fd, datagram.data(), datagram.size(), MSG_DONTWAIT);
      if (got < 0) continue;
      const std::string_view bytes(datagram.data(), static_cast<std::size_t>(got));
      if (polled[i].fd != mdns_.get()) {
        // An empty datagram (got is 0) counts as well.
        ++datagrams_;
      } else if (std::any_of(mdns_names_.begin(), mdns_names_.end(), [bytes](const auto& name) {
                   // This is a plain byte search, case included. DNS writes a name as
                   // length-prefixed labels without dots, so a single label can match but a dotted
                   // name like abc.local would not. A datagram holding several of the names counts
                   // once.
                   return bytes.find(name) != std::string_view::npos;
                 })) {
        ++mdns_queries_;
      }
    }
  }
}

}  // namespace varrowen
