// One engine connection through the door: its request head, the policy, the connection to the
// server and the relay of bytes both ways, each step within its bound.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/byte_count.h"
#include "core/descriptor_io.h"
#include "core/verbosity.h"
#include "door/door_state.h"
#include "door/request_head.h"

namespace varrowen {

namespace {

using Clock = std::chrono::steady_clock;

// Each way of a relay holds at most this much that the other side has not taken yet.
constexpr std::size_t kRelayBufferBytes = 64 * 1024;

// The connection's end, counted off its attempt (when that is still open).
class Served {
 public:
  Served(std::shared_ptr<DoorState> state, std::uint64_t generation)
      : state_(std::move(state)), generation_(generation) {}
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  ~Served() {
    const std::lock_guard lock(state_->mutex);
    if (state_->generation == generation_ && state_->connections > 0) --state_->connections;
    --state_->threads;
    state_->threads_ended.notify_all();
  }

 private:
  std::shared_ptr<DoorState> state_;
  std::uint64_t generation_;
};

// A socket in the state's list while this lives, so that the attempt's end can shut it down;
// made after its descriptor and gone before it, so that no closed descriptor is ever shut down.
class Registered {
 public:
  Registered(DoorState& state, int fd) : state_(state), fd_(fd) {}
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;
  ~Registered() {
    const std::lock_guard lock(state_.mutex);
    std::erase(state_.sockets, fd_);
  }
  // Adds the socket, unless its attempt has ended meanwhile.
  bool add(std::uint64_t generation) {
    const std::lock_guard lock(state_.mutex);
    if (!state_.goes_on(generation)) return false;
    state_.sockets.push_back(fd_);
    return true;
  }

 private:
  DoorState& state_;
  int fd_;
};

// An answer of the door's own, after which the connection is closed.
void answer(int fd, const char* status, Clock::time_point deadline) {
  const std::string text =
      std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  write_all(fd, text, deadline);
}

// Reads the request head (and what may follow it) until it is whole; nothing when the client
// closes, sends more than a head may hold, or stays silent past `idle`.
std::optional<std::string> read_head(int fd, std::chrono::seconds idle, std::size_t& head_length) {
  std::string bytes;
  std::array<char, 4096> chunk{};
  for (;;) {
    pollfd polled{fd, POLLIN, 0};
    const int ready = ::poll(&polled, 1, static_cast<int>(std::chrono::milliseconds(idle).count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return std::nullopt;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
    head_length = request_head_length(bytes);
    if (head_length != 0) return bytes;
    if (bytes.size() > kMaxRequestHeadBytes + 4) return std::nullopt;
  }
}

enum class Connected { yes, refused, timed_out };

// Connects `fd` (non-blocking) to `address` before `deadline`.
Connected connect_before(int fd, const SocketAddress& address, Clock::time_point deadline) {
  if (::connect(fd, address.get(), address.length) == 0) return Connected::yes;
  if (errno != EINPROGRESS) return Connected::refused;
  bool writable = false;
  try {
    writable = wait_ready(fd, POLLOUT, deadline);
  } catch (const std::system_error&) {
    return Connected::refused;
  }
  if (!writable) return Connected::timed_out;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
    return Connected::refused;
  return Connected::yes;
}

// One way of the relay: bytes read from one side and not yet written to the other.
struct Way {
  std::array<char, kRelayBufferBytes> buffer{};
  std::size_t begin = 0, end = 0;
  bool closed = false;  // its reading side said its last
  bool empty() const { return begin == end; }
};

class Relay {
 public:
  Relay(DoorState& state, std::uint64_t generation, int client, int server)
      : state_(state), generation_(generation), client_(client), server_(server) {}

  // Relays until either side closes, a side stays idle past the bound, or the attempt ends.
  void run(std::string_view to_server) {
    up_.end = std::min(to_server.size(), up_.buffer.size());
    std::copy_n(to_server.data(), up_.end, up_.buffer.data());
    const int idle =
        static_cast<int>(std::chrono::milliseconds(state_.options.bounds.idle_timeout).count());
    bool half_closed = false;
    while (!(down_.closed && down_.empty())) {
      if (up_.closed && up_.empty() && !half_closed) {
        ::shutdown(server_, SHUT_WR);
        half_closed = true;
      }
      // A side with nothing to do is left out: its hang-up alone would wake the wait at once.
      const short client_events = events(up_, down_);
      const short server_events = events(down_, up_);
      pollfd polled[2] = {
          {client_events != 0 ? client_ : -1, client_events, 0},
          {server_events != 0 ? server_ : -1, server_events, 0},
      };
      const int ready = ::poll(polled, 2, idle);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;  // idle past the bound, or failed
      if (!move(client_, server_, up_, polled[0].revents, polled[1].revents, false)) return;
      if (!move(server_, client_, down_, polled[1].revents, polled[0].revents, true)) return;
    }
  }

 private:
  // What to wait for on the side that `from` is read from and `to` written to.
  static short events(const Way& from, const Way& to) {
    const int in = from.empty() && !from.closed ? POLLIN : 0;
    const int out = to.empty() ? 0 : POLLOUT;
    return static_cast<short>(in | out);
  }

  // Reads into `way` from `from` and writes it on to `to`, as ready; false when the relay ends.
  bool move(int from, int to, Way& way, short from_events, short to_events, bool counted) {
    if (way.empty() && !way.closed && (from_events & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::recv(from, way.buffer.data(), way.buffer.size(), 0);
      if (got == 0) {
        way.closed = true;
      } else if (got < 0) {
        if (errno != EAGAIN && errno != EINTR) return false;
      } else {
        way.begin = 0;
        way.end = static_cast<std::size_t>(got);
        if (counted && !count_received(way.end)) return false;
      }
    }
    if (!way.empty() && (to_events & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t sent =
          ::send(to, way.buffer.data() + way.begin, way.end - way.begin, MSG_NOSIGNAL);
      if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (sent > 0) way.begin += static_cast<std::size_t>(sent);
    }
    return true;
  }

  bool count_received(std::size_t bytes) {
    const std::lock_guard lock(state_.mutex);
    if (!state_.goes_on(generation_)) return false;
    state_.received += bytes;
    const std::uint64_t bound = state_.options.bounds.max_received_mib * 1024 * 1024;
    if (state_.received > bound) {
      state_.fail("the page received more than " + describe_bytes(bound));
      return false;
    }
    return true;
  }

  DoorState& state_;
  const std::uint64_t generation_;
  const int client_, server_;
  Way up_, down_;  // to the server, to the client
};

// Tells on standard error, when asked to (-v), which destination was refused.
void say_refused(const RequestHead& request) {
  if (verbosity() != Verbosity::verbose) return;
  const bool v6 = request.host.find(':') != std::string::npos;
  const std::string line = "door: refused " + (v6 ? "[" + request.host + "]" : request.host) + ":" +
                           std::to_string(request.port) +
                           " (this machine or a private "
                           "network)\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// What a request of the open attempt may reach: all when its page is local.
struct PagePolicy {
  bool page_is_local = false;
  std::string page_host;
};

// Counts the request against the attempt's bound. Gives the attempt's policy; nothing when the
// attempt has ended, or when this request is one too many (the attempt then fails).
std::optional<PagePolicy> count_request(DoorState& state, std::uint64_t generation) {
  const std::lock_guard lock(state.mutex);
  if (!state.goes_on(generation)) return std::nullopt;
  const std::uint64_t bound = state.options.bounds.max_requests;
  if (++state.requests > bound) {
    state.fail("the page made more than " + std::to_string(bound) + " requests");
    return std::nullopt;
  }
  return PagePolicy{state.page_is_local, state.page_host};
}

// The addresses of `host` that a request may reach; nothing when the policy refuses it: a
// page from the open network reaches neither this machine nor a private network, by name
// ("localhost") or by address. Its own name, where it leads both ways, reaches its addresses
// elsewhere alone, where the page itself was reached. Empty when the host has no address.
std::optional<std::vector<std::string>> allowed_addresses(const DoorState& state,
                                                          const std::string& host,
                                                          const PagePolicy& policy) {
  if (policy.page_is_local) return state.addresses_of(host);
  if (host == "localhost" || host.ends_with(".localhost")) return std::nullopt;
  std::vector<std::string> addresses = state.addresses_of(host);
  const auto is_local = [&state](const std::string& address) { return state.is_local(address); };
  if (host == policy.page_host) {
    const bool any = !addresses.empty();
    std::erase_if(addresses, is_local);
    if (any && addresses.empty()) return std::nullopt;
    return addresses;
  }
  if (std::any_of(addresses.begin(), addresses.end(), is_local)) return std::nullopt;
  return addresses;
}

// A request read from the engine and let through.
struct Incoming {
  int client;
  const RequestHead& request;
  std::string_view rest;  // what the client sent after the head
};

// Sends the server the request's head (or tells the client the tunnel stands), then relays
// the connection until it ends.
void relay_through(DoorState& state, std::uint64_t generation, const Incoming& incoming, int server,
                   Clock::time_point send_deadline) {
  const int client = incoming.client;
  std::string to_server;
  if (incoming.request.tunnel) {
    const auto reply_deadline = Clock::now() + state.options.bounds.idle_timeout;
    if (write_all(client, "HTTP/1.1 200 Connection established\r\n\r\n", reply_deadline)) return;
  } else {
    to_server = server_request_head(incoming.request);
  }
  if (write_all(server, to_server, send_deadline)) return;
  Relay(state, generation, client, server).run(incoming.rest);
}

// Connects to the addresses in turn, within the one bound, and relays the connection through
// the first that answers. Gives the status to answer when none answered; nothing when the
// connection was relayed, or the attempt ended meanwhile.
std::optional<const char*> relay_to_first(DoorState& state, std::uint64_t generation,
                                          const Incoming& incoming,
                                          const std::vector<std::string>& addresses) {
  const NetworkBounds& bounds = state.options.bounds;
  const auto deadline = Clock::now() + bounds.connect_timeout;
  Connected connected = Connected::refused;
  for (const std::string& text : addresses) {
    const auto address = parse_address(text, incoming.request.port);
    if (!address) continue;
    const UniqueFd server(
        ::socket(address->get()->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!server) continue;
    // A relay passes on what it has at once: with Nagle's algorithm, a small write waiting
    // for the peer's delayed acknowledgement costs each TLS handshake tens of milliseconds.
    const int at_once = 1;
    ::setsockopt(server.get(), IPPROTO_TCP, TCP_NODELAY, &at_once, sizeof at_once);
    Registered registered(state, server.get());
    if (!registered.add(generation)) return std::nullopt;
    connected = connect_before(server.get(), *address, deadline);
    if (connected == Connected::timed_out) break;
    if (connected != Connected::yes) continue;
    relay_through(state, generation, incoming, server.get(), deadline + bounds.idle_timeout);
    return std::nullopt;
  }
  return connected == Connected::timed_out ? "504 Gateway Timeout" : "502 Bad Gateway";
}

void serve(DoorState& state, int client, std::uint64_t generation) {
  const NetworkBounds& bounds = state.options.bounds;
  std::size_t head_length = 0;
  const std::optional<std::string> bytes = read_head(client, bounds.idle_timeout, head_length);
  if (!bytes) return;
  const auto reply_deadline = [&] { return Clock::now() + bounds.idle_timeout; };
  const std::optional<RequestHead> request =
      parse_request_head(std::string_view(*bytes).substr(0, head_length - 4));
  if (!request) return answer(client, "400 Bad Request", reply_deadline());
  if (state.options.seen_for_tests)
    state.options.seen_for_tests(request->method + " " + request->host + ":" +
                                 std::to_string(request->port) + request->target);

  const std::optional<PagePolicy> policy = count_request(state, generation);
  if (!policy) return;
  const std::optional<std::vector<std::string>> addresses =
      allowed_addresses(state, request->host, *policy);
  if (!addresses) {
    say_refused(*request);
    return answer(client, "403 Forbidden", reply_deadline());
  }
  if (addresses->empty()) return answer(client, "502 Bad Gateway", reply_deadline());

  const Incoming incoming{client, *request, std::string_view(*bytes).substr(head_length)};
  if (const auto status = relay_to_first(state, generation, incoming, *addresses))
    answer(client, *status, reply_deadline());
}

}  // namespace

void serve_connection(std::shared_ptr<DoorState> state, UniqueFd client, std::uint64_t generation) {
  const Served served(state, generation);
  {
    // Registered when accepted; taken off the list before the descriptor closes.
    const UniqueFd owned = std::move(client);
    struct Unlist {
      DoorState& state;
      int fd;
      ~Unlist() {
        const std::lock_guard lock(state.mutex);
        std::erase(state.sockets, fd);
      }
    } const unlist{*state, owned.get()};
    try {
      serve(*state, owned.get(), generation);
    } catch (...) {
      // Out of memory: the connection is closed, which the engine takes for a failed request.
    }
  }
}

}  // namespace varrowen
