#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.h"
#include "support/own_address.h"

namespace varrowen {

// Datagram sockets on one port of each of `addresses` (IPv4 or IPv6, written out) that count
// what arrives and answer nothing: a STUN or TURN server, or a WebRTC peer, that a page must
// never reach. With `mdns_names`, also a member of the mDNS group (224.0.0.251:5353) on the
// interface of the first IPv4 address, counting the datagrams that carry any of those names
// (labels): other programs on the link ask their own questions there.
class UdpListener {
 public:
  // Throws std::runtime_error when it cannot bind.
  explicit UdpListener(const std::vector<std::string>& addresses,
                       std::vector<std::string> mdns_names = {});
  ~UdpListener();
  UdpListener(const UdpListener&) = delete;
  UdpListener& operator=(const UdpListener&) = delete;

  int port() const { return port_; }
  // Datagrams that reached the port so far, on any of the addresses.
  int datagrams() const { return datagrams_.load(); }
  // mDNS datagrams that named one of `mdns_names` so far.
  int mdns_queries() const { return mdns_queries_.load(); }

 private:
  void listen();

  std::vector<UniqueFd> sockets_;
  UniqueFd mdns_;
  std::vector<std::string> mdns_names_;
  UniqueFd wake_;
  int port_ = 0;
  std::atomic<int> datagrams_{0};
  std::atomic<int> mdns_queries_{0};
  std::thread thread_;
};

}  // namespace varrowen
