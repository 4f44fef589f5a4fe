#include "door/door.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "door/door_state.h"
#include "door/name_answers.h"
#include "web/name_lookup.h"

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

// The dot is part of the suffix: "app.localhost" matches, "mylocalhost" does not.
bool is_localhost_name(const std::string& host) {
  return host == "localhost" || host.ends_with(".localhost");
}

}  // namespace

DoorState::DoorState(DoorOptions o) : options(std::move(o)), judge(options.public_addresses) {}

bool DoorState::is_local(const std::string& address) const {
  return judge.is_local(address);
}

// An address needs no lookup and is its own only answer. A lookup may block for the whole bound,
// so callers do not hold the mutex here.
std::vector<std::string> DoorState::addresses_of(const std::string& host) const {
  if (parse_address(host, 0)) return {host};
  if (options.resolve) return options.resolve(host);
  return look_up_addresses(host, kLookupBound);
}

// Only the first cause is kept. Once it is set, goes_on() is false for the attempt until the next
// open() clears it.
void DoorState::fail(std::string why) {
  if (!cause) cause = std::move(why);
  shut_down_all();
}

// Shut down, not closed: each descriptor belongs to the thread serving it, which wakes from its
// poll and closes it itself.
void DoorState::shut_down_all() noexcept {
  for (const int fd : sockets) ::shutdown(fd, SHUT_RDWR);
}

Door::Door(DoorOptions options)
    : state_(std::make_shared<DoorState>(std::move(options))),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!listener_) throw_errno("the door's socket");
  if (!wake_) throw_errno("the door's eventfd");
  // The port is left at zero, so the system picks one and getsockname() has to read it back.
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
  // Started last, when the sockets and the port are ready; a throw further up leaves no thread to
  // join.
  acceptor_ = std::thread([this] { accept_connections(); });
}

Door::~Door() {
  {
    const std::lock_guard lock(entrances_mutex_);
    stopping_ = true;
  }
  wake();
  acceptor_.join();
  close();
  std::unique_lock lock(state_->mutex);
  state_->threads_ended.wait_for(lock, kThreadsEndWait, [this] { return state_->threads == 0; });
}

std::string Door::proxy_address() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void Door::open(const std::string& page_url, MayBeLocal may_be_local) {
  std::string host = host_of(page_url);
  if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  // Local by the addresses it is reached at: a name that leads elsewhere too is reached there
  // alone (allowed_addresses), and so the page is not local.
  bool local = false;
  if (may_be_local == MayBeLocal::yes && !host.empty())
    local = is_localhost_name(host) ||
            state_->judge.reach_of(state_->addresses_of(host)) == HostReach::local;
  const std::lock_guard lock(state_->mutex);
  ++state_->generation;
  state_->open = true;
  state_->page_is_local = local;
  state_->page_host = std::move(host);
  state_->requests = 0;
  state_->connections = 0;
  state_->received = 0;
  state_->cause.reset();
}

// The cause outlasts close() and can be read until the next open().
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
  // Threads still ending see a changed generation and do not lower this count again.
  state_->connections = 0;
  state_->shut_down_all();
}

void Door::wake() noexcept {
  const std::uint64_t one = 1;
  if (::write(wake_.get(), &one, sizeof one) < 0) {
    // Its counter is far from overflowing: the thread is woken already.
  }
}

DoorEntrance Door::admit(UniqueFd listener, UniqueFd names) {
  std::uint64_t id;
  {
    const std::lock_guard lock(entrances_mutex_);
    id = next_entrance_++;
    entrances_.push_back({id, std::move(listener), std::move(names)});
  }
  wake();
  return DoorEntrance(this, id);
}

void Door::withdraw(std::uint64_t id) noexcept {
  {
    const std::lock_guard lock(entrances_mutex_);
    const auto gone = std::find_if(entrances_.begin(), entrances_.end(),
                                   [id](const Entrance& entrance) { return entrance.id == id; });
    if (gone == entrances_.end()) return;
    // A listener shut down takes no connection more, though the thread may still poll it.
    ::shutdown(gone->listener.get(), SHUT_RDWR);
    if (gone->names) ::shutdown(gone->names.get(), SHUT_RDWR);
    try {
      withdrawn_.push_back(std::move(*gone));
    } catch (...) {
      // Out of memory: closed here, while the thread may still poll it (it then fails).
    }
    entrances_.erase(gone);
  }
  wake();
}

void Door::accept_connections() {
  std::vector<pollfd> polled;
  for (;;) {
    polled.assign({{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}});
    {
      const std::lock_guard lock(entrances_mutex_);
      if (stopping_) return;
      withdrawn_.clear();
      for (const Entrance& entrance : entrances_) {
        polled.push_back({entrance.listener.get(), POLLIN, 0});
        if (entrance.names) polled.push_back({entrance.names.get(), POLLIN, 0});
      }
    }
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::uint64_t count = 0;
    if (polled[1].revents != 0 && ::read(wake_.get(), &count, sizeof count) < 0) {
      // Already read: the entrances are looked at again all the same.
    }
    for (const pollfd& ready : polled) {
      if (ready.revents == 0 || ready.fd == wake_.get()) continue;
      int type = 0;
      socklen_t length = sizeof type;
      ::getsockopt(ready.fd, SOL_SOCKET, SO_TYPE, &type, &length);
      if (type == SOCK_DGRAM) {
        answer_name_queries(ready.fd);
      } else {
        take_connection(ready.fd);
      }
    }
  }
}

void Door::take_connection(int listener) {
  UniqueFd client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!client) return;  // gone before it was taken, or out of descriptors for now
  // Relayed at once, as the connection to the server is (see serve_connection).
  const int at_once = 1;
  ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &at_once, sizeof at_once);
  std::unique_lock lock(state_->mutex);
  const std::uint64_t generation = state_->generation;
  if (!state_->goes_on(generation)) {  // closed at once: no attempt is open
    lock.unlock();
    if (state_->options.seen_for_tests) state_->options.seen_for_tests("outside an attempt");
    return;
  }
  if (state_->connections >= state_->options.bounds.max_connections) {
    state_->fail("the page opened more than " +
                 std::to_string(state_->options.bounds.max_connections) + " connections at once");
    return;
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

}  // namespace varrowen
