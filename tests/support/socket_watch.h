#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace varrowen {

// Looks, every few milliseconds while it lives, at the internet sockets of the process `root`
// and its descendants (TCP and UDP, IPv4 and IPv6, from /proc), and keeps those that are not
// a TCP connection to 127.0.0.1:`door_port`: what an engine opened around its proxy. Chromium's
// IPv6 route probe, a UDP socket that sends nothing, is not kept. A socket that lives between
// two looks goes unseen; one that is seen is real.
class SocketWatch {
 public:
  SocketWatch(pid_t root, std::uint16_t door_port);
  ~SocketWatch();
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // Each such socket seen so far: "tcp 0100007F:1F90 -> 08080808:01BB" (/proc's own hex).
  std::set<std::string> strays() const;

 private:
  void look();

  const pid_t root_;
  const std::uint16_t door_port_;
  mutable std::mutex mutex_;
  std::set<std::string> strays_;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace varrowen
