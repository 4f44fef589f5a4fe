#pragma once

#include <sys/socket.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "web/socket_address.h"

namespace varrowen {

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
  const AddressJudge judge;

  mutable std::mutex mutex;
  std::condition_variable threads_ended;
  std::uint64_t generation = 0;  // one more at every open and close
  bool open = false;
  bool page_is_local = false;
  std::string page_host;  // the open attempt's page's, as addresses_of() takes it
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
