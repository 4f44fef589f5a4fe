#include "door/door.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "door/door_state.h"
#include "door/name_lookup.h"

namespace varrowen {

namespace {

// A name's lookup, the page's own as every destination's.
constexpr std::chrono::milliseconds kLookupBound{5000};
// How long the door's end waits for connection threads still running (they end within their
// own bounds in any case, holding the state themselves).
constexpr std::chrono::seconds kThreadsEndWait{5};

[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

bool is_localhost_name(const std::string& host) {
  return host == "localhost" || host.ends_with(".localhost");
}

}  // namespace

std::optional<SocketAddress> parse_address(const std::string& text, std::uint16_t port) {
  SocketAddress address;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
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

namespace {

// The address written out as inet_ntop writes it, so that spellings compare equal.
std::string written_out(const std::string& text) {
  const auto address = parse_address(text, 0);
  if (!address) return text;
  char out[INET6_ADDRSTRLEN] = {};
  const sockaddr* raw = address->get();
  const void* bytes =
      raw->sa_family == AF_INET
          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(raw)->sin_addr)
          : &reinterpret_cast<const sockaddr_in6*>(raw)->sin6_addr;
  return inet_ntop(raw->sa_family, bytes, out, sizeof out) != nullptr ? out : text;
}

}  // namespace

DoorState::DoorState(DoorOptions o) : options(std::move(o)) {
  for (const std::string& address : options.public_addresses)
    public_addresses.push_back(written_out(address));
}

bool DoorState::is_local(const std::string& address) const {
  const auto parsed = parse_address(address, 0);
  if (!parsed) return true;
  if (std::find(public_addresses.begin(), public_addresses.end(), written_out(address)) !=
      public_addresses.end())
    return false;
  return address_is_local(parsed->get());
}

std::vector<std::string> DoorState::addresses_of(const std::string& host) const {
  if (parse_address(host, 0)) return {host};
  if (options.resolve) return options.resolve(host);
  return look_up_addresses(host, kLookupBound);
}

void DoorState::fail(std::string why) {
  if (!cause) cause = std::move(why);
  shut_down_all();
}

void DoorState::shut_down_all() noexcept {
  for (const int fd : sockets) ::shutdown(fd, SHUT_RDWR);
}

Door::Door(DoorOptions options)
    : state_(std::make_shared<DoorState>(std::move(options))),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!listener_) throw_errno("the door's socket");
  if (!wake_) throw_errno("the door's eventfd");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw_errno("the door's bind");
  if (::listen(listener_.get(), SOMAXCONN) != 0) throw_errno("the door's listen");
  socklen_t length = sizeof address;
  if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw_errno("the door's address");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_connections(); });
}

Door::~Door() {
  const std::uint64_t one = 1;
  if (::write(wake_.get(), &one, sizeof one) < 0) {
    // An eventfd's counter does not overflow at one: the thread is woken.
  }
  acceptor_.join();
  close();
  std::unique_lock lock(state_->mutex);
  state_->threads_ended.wait_for(lock, kThreadsEndWait, [this] { return state_->threads == 0; });
}

std::string Door::proxy_address() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void Door::open(const std::string& page_url) {
  const std::string host = host_of(page_url);
  bool local = is_localhost_name(host);
  if (!local && !host.empty()) {
    std::string bare = host;
    if (bare.size() >= 2 && bare.front() == '[') bare = bare.substr(1, bare.size() - 2);
    for (const std::string& address : state_->addresses_of(bare))
      local = local || state_->is_local(address);
  }
  const std::lock_guard lock(state_->mutex);
  ++state_->generation;
  state_->open = true;
  state_->page_is_local = local;
  state_->requests = 0;
  state_->connections = 0;
  state_->received = 0;
  state_->cause.reset();
}

std::optional<std::string> Door::bound_reached() const {
  const std::lock_guard lock(state_->mutex);
  return state_->cause;
}

bool Door::page_is_local() const {
  const std::lock_guard lock(state_->mutex);
  return state_->page_is_local;
}

void Door::close() noexcept {
  const std::lock_guard lock(state_->mutex);
  ++state_->generation;
  state_->open = false;
  state_->connections = 0;
  state_->shut_down_all();
}

void Door::accept_connections() {
  for (;;) {
    pollfd polled[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (polled[1].revents != 0) return;
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client) continue;  // gone before it was taken, or out of descriptors for now
    // Relayed at once, as the connection to the server is (see serve_connection).
    const int at_once = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &at_once, sizeof at_once);
    std::unique_lock lock(state_->mutex);
    const std::uint64_t generation = state_->generation;
    if (!state_->goes_on(generation)) {  // closed at once: no attempt is open
      lock.unlock();
      if (state_->options.seen_for_tests) state_->options.seen_for_tests("outside an attempt");
      continue;
    }
    if (state_->connections >= state_->options.bounds.max_connections) {
      state_->fail("the page opened more than " +
                   std::to_string(state_->options.bounds.max_connections) + " connections at once");
      continue;
    }
    ++state_->connections;
    ++state_->threads;
    const int fd = client.get();
    state_->sockets.push_back(fd);
    // Started with the lock held, so that no close() shuts its descriptor down once it may be
    // closed and taken again.
    try {
      std::thread(serve_connection, state_, std::move(client), generation).detach();
    } catch (const std::system_error&) {
      // No thread for it: the connection is dropped as though refused.
      std::erase(state_->sockets, fd);
      --state_->threads;
      --state_->connections;
    }
  }
}

}  // namespace varrowen
