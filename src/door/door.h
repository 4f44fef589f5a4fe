#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/unique_fd.h"
#include "web/local_network.h"

namespace varrowen {

struct DoorState;

// How the door is kept.
struct DoorOptions {
  NetworkBounds bounds;
  // Where names lead; empty for c-ares (the hosts file and the system's name servers).
  AddressResolver resolve;
  // For tests alone, never read from settings or the environment: addresses taken for ones on
  // the internet, so that a page served on one of them counts as not local.
  std::vector<std::string> public_addresses;
  // For tests alone, never set from settings: told, on the door's own threads, of each request
  // an engine sends ("GET http://host:port/path", "CONNECT host:port"), and of each connection
  // refused because no attempt was open ("outside an attempt").
  std::function<void(const std::string& seen)> seen_for_tests;
};

// The one way to the network for both engines: a forward proxy on a loopback port of its own,
// in this process, which they are told to use. It tunnels CONNECT requests (TLS and secure
// WebSockets, never decrypted) and forwards plain HTTP requests in absolute form, WebSocket
// upgrades among them.
//
// While an attempt is open, a page that is not itself local (web/local_network.h) reaches no
// local destination: the door looks every name up itself, within a bound, refuses it when any
// of its addresses is local, and connects to an address it checked, so that no second lookup
// changes the answer. A local page reaches anything, as the user's own programs do. Every
// attempt is held to the network bounds; the first one reached is its cause, and its
// connections are closed. Outside an attempt every connection is refused.
class Door {
 public:
  // Listens on 127.0.0.1 on a port the system chooses; throws std::system_error.
  explicit Door(DoorOptions options);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT", as the engines are told.
  std::string proxy_address() const;

  // Opens an attempt at the page `page_url`, counted from nothing; its address is looked up
  // here, within the lookup's bound.
  void open(const std::string& page_url);
  // The bound the open attempt reached, as its cause; nothing while within them.
  std::optional<std::string> bound_reached() const;
  // Whether the open attempt's page is itself local, and so may reach anything.
  bool page_is_local() const;
  // Ends the attempt: its connections are closed, and new ones refused until the next.
  void close() noexcept;

 private:
  void accept_connections();

  std::shared_ptr<DoorState> state_;
  UniqueFd listener_;
  UniqueFd wake_;  // an eventfd that ends the accepting thread
  std::uint16_t port_ = 0;
  std::thread acceptor_;
};

// One attempt through a door, open while this lives; no door (nullptr) is no attempt.
class DoorAttempt {
 public:
  DoorAttempt(Door* door, const std::string& page_url) : door_(door) {
    if (door_ != nullptr) door_->open(page_url);
  }
  ~DoorAttempt() {
    if (door_ != nullptr) door_->close();
  }
  DoorAttempt(const DoorAttempt&) = delete;
  DoorAttempt& operator=(const DoorAttempt&) = delete;

  std::optional<std::string> bound_reached() const {
    return door_ != nullptr ? door_->bound_reached() : std::nullopt;
  }
  bool page_is_local() const { return door_ == nullptr || door_->page_is_local(); }

 private:
  Door* door_;
};

}  // namespace varrowen
