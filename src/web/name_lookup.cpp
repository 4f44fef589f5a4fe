#include "web/name_lookup.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <type_traits>

namespace varrowen {

namespace {

// c-ares asks its name servers again within the bound, each try in at most this much.
constexpr int kTryMilliseconds = 1500;
// The most sockets one lookup keeps open at once (one per name server and protocol).
constexpr std::size_t kMaxSockets = 16;

struct ChannelDeleter {
  void operator()(ares_channel channel) const { ares_destroy(channel); }
};
using Channel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelDeleter>;

struct Sockets {
  std::array<pollfd, kMaxSockets> polled{};
  std::size_t count = 0;
  bool overflow = false;
};

void socket_state(void* data, ares_socket_t fd, int readable, int writable) {
  auto& sockets = *static_cast<Sockets*>(data);
  auto* const end = sockets.polled.begin() + sockets.count;
  auto* const found =
      std::find_if(sockets.polled.begin(), end, [fd](const pollfd& p) { return p.fd == fd; });
  const short events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
  if (found != end) {
    if (events != 0) {
      found->events = events;
    } else {
      *found = *(end - 1);
      --sockets.count;
    }
    return;
  }
  if (events == 0) return;
  if (sockets.count == kMaxSockets) {
    sockets.overflow = true;
    return;
  }
  sockets.polled[sockets.count++] = pollfd{fd, events, 0};
}

struct Answer {
  bool done = false;
  std::vector<std::string> addresses;
};

void answered(void* data, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto& answer = *static_cast<Answer*>(data);
  answer.done = true;
  if (result == nullptr) return;
  if (status == ARES_SUCCESS) {
    for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
      char text[INET6_ADDRSTRLEN] = {};
      const void* raw = nullptr;
      if (node->ai_family == AF_INET)
        raw = &reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr;
      else if (node->ai_family == AF_INET6)
        raw = &reinterpret_cast<const sockaddr_in6*>(node->ai_addr)->sin6_addr;
      if (raw != nullptr && inet_ntop(node->ai_family, raw, text, sizeof text) != nullptr)
        answer.addresses.emplace_back(text);
    }
  }
  ares_freeaddrinfo(result);
}

// c-ares's own set-up, once for the process; false when it failed.
bool library_ready() {
  static std::once_flag library;
  static int library_status = ARES_SUCCESS;
  std::call_once(library, [] { library_status = ares_library_init(ARES_LIB_INIT_ALL); });
  return library_status == ARES_SUCCESS;
}

// A channel that keeps `sockets` told which of its sockets to wait on; null when c-ares cannot
// make one.
Channel open_channel(Sockets& sockets) {
  ares_options options{};
  options.sock_state_cb = socket_state;
  options.sock_state_cb_data = &sockets;
  options.timeout = kTryMilliseconds;
  options.tries = 2;
  ares_channel raw = nullptr;
  if (ares_init_options(&raw, &options,
                        ARES_OPT_SOCK_STATE_CB | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) !=
      ARES_SUCCESS)
    return nullptr;
  return Channel(raw);
}

// How long to wait on the sockets: until the channel's next try is due, and at most `left`.
int wait_milliseconds(ares_channel channel, std::chrono::milliseconds left) {
  timeval most{static_cast<time_t>(left.count() / 1000),
               static_cast<suseconds_t>((left.count() % 1000) * 1000)};
  timeval earlier{};
  const timeval* wait = ares_timeout(channel, &most, &earlier);
  return static_cast<int>(wait->tv_sec * 1000 + wait->tv_usec / 1000) + 1;
}

// Hands the channel the sockets that poll found ready. `sockets` is a copy: processing changes
// the set through socket_state.
void process_ready(ares_channel channel, const Sockets sockets, const Answer& answer) {
  for (std::size_t i = 0; i < sockets.count && !answer.done; ++i) {
    const short revents = sockets.polled[i].revents;
    if (revents == 0) continue;
    const bool in = (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    const bool out = (revents & POLLOUT) != 0;
    ares_process_fd(channel, in ? sockets.polled[i].fd : ARES_SOCKET_BAD,
                    out ? sockets.polled[i].fd : ARES_SOCKET_BAD);
  }
}

}  // namespace

std::vector<std::string> look_up_addresses(const std::string& name,
                                           std::chrono::milliseconds bound) {
  if (!library_ready()) return {};
  // Both outlive the channel, whose end may still call into them.
  Sockets sockets;
  Answer answer;
  const Channel channel = open_channel(sockets);
  if (!channel) return {};

  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(channel.get(), name.c_str(), nullptr, &hints, answered, &answer);

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + bound;
  while (!answer.done && !sockets.overflow) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    const int ready =
        poll(sockets.polled.data(), sockets.count, wait_milliseconds(channel.get(), left));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      ares_process_fd(channel.get(), ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // its own timeouts
      continue;
    }
    process_ready(channel.get(), sockets, answer);
  }
  // Destroying the channel ends a lookup still running, whose callback then sees no addresses.
  if (!answer.done) return {};
  return std::move(answer.addresses);
}

}  // namespace varrowen
