#pragma once

#include <sys/socket.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"

namespace varrowen {

// An address to connect to.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// An address written out ("192.0.2.7", "2001:db8::7"); nothing when it is none.
std::optional<SocketAddress> parse_address(const std::string& text, std::uint16_t port);

// What the door's threads share: the options, and the open attempt's policy and counts. The
// connections' threads hold it too, so that it outlives the door should one still run.
struct DoorState {
  explicit DoorState(DoorOptions o);

  // Whether `address` (written out) counts as local; anything not an address does.
  bool is_local(const std::string& address) const;
  // The addresses of a host (a name or an address written out); empty when none in time.
  std::vector<std::string> addresses_of(const std::string& host) const;

  // The rest only with `mutex` held.
  // The attempt fails with `why` unless it failed already; its connections are closed.
  void fail(std::string why);
  // Shuts every connection of the attempt down; their threads then end.
  void shut_down_all() noexcept;
  // Whether a connection of attempt number `attempt` may go on.
  bool goes_on(std::uint64_t attempt) const { return open && attempt == generation && !cause; }

  const DoorOptions options;
  std::vector<std::string> public_addresses;  // as parse_address() writes them back

  mutable std::mutex mutex;
  std::condition_variable threads_ended;
  std::uint64_t generation = 0;  // one more at every open and close
  bool open = false;
  bool page_is_local = false;
  std::uint64_t requests = 0;
  std::uint64_t connections = 0;  // the attempt's, open now
  std::uint64_t received = 0;
  std::optional<std::string> cause;
  std::vector<int> sockets;  // of every connection still served, shut down to end it
  int threads = 0;
};

// Serves one engine connection accepted during attempt `generation`, on its own thread; the
// connection was counted, and `client` registered in the state's sockets.
void serve_connection(std::shared_ptr<DoorState> state, UniqueFd client, std::uint64_t generation);

}  // namespace varrowen
