#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "core/unique_fd.h"
#include "web/local_network.h"

namespace varrowen {

struct DoorState;
class DoorEntrance;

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
// changes the answer. The page's own name alone, when it leads both here and elsewhere, is
// connected to its addresses elsewhere. A local page reaches anything, as the user's own
// programs do: one that may be local (MayBeLocal) whose every address is local. Every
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
  void open(const std::string& page_url, MayBeLocal may_be_local);
  // The bound the open attempt reached, as its cause; nothing while within them.
  std::optional<std::string> bound_reached() const;
  // Whether the open attempt's page is itself local, and so may reach anything.
  bool page_is_local() const;
  // Ends the attempt: its connections are closed, and new ones refused until the next.
  void close() noexcept;

  // Takes connections on `listener` as well, a listening socket made elsewhere (in an engine's
  // network of its own, which holds nothing else), exactly as on its own; and answers the name
  // queries that come on `names` (a UDP socket; none when invalid) with a placeholder address
  // (name_answers.h), since the door looks the names up itself. Until the entrance goes away.
  DoorEntrance admit(UniqueFd listener, UniqueFd names = {});

 private:
  friend class DoorEntrance;
  struct Entrance {
    std::uint64_t id;
    UniqueFd listener;
    UniqueFd names;
  };
  void accept_connections();
  void take_connection(int listener);
  void withdraw(std::uint64_t id) noexcept;
  void wake() noexcept;

  std::shared_ptr<DoorState> state_;
  UniqueFd listener_;
  UniqueFd wake_;  // an eventfd that wakes the accepting thread: it looks at the entrances again
  std::uint16_t port_ = 0;
  std::mutex entrances_mutex_;
  std::vector<Entrance> entrances_;
  // Closed by the accepting thread alone, once it polls them no more: no descriptor it polls is
  // ever closed and taken again under it.
  std::vector<Entrance> withdrawn_;
  std::uint64_t next_entrance_ = 0;
  bool stopping_ = false;
  std::thread acceptor_;
};

// Connections taken through an entrance of a door while this lives (Door::admit).
class DoorEntrance {
 public:
  DoorEntrance() = default;
  DoorEntrance(DoorEntrance&& other) noexcept
      : door_(std::exchange(other.door_, nullptr)), id_(other.id_) {}
  DoorEntrance& operator=(DoorEntrance&& other) noexcept {
    if (this != &other) {
      if (door_ != nullptr) door_->withdraw(id_);
      door_ = std::exchange(other.door_, nullptr);
      id_ = other.id_;
    }
    return *this;
  }
  DoorEntrance(const DoorEntrance&) = delete;
  DoorEntrance& operator=(const DoorEntrance&) = delete;
  ~DoorEntrance() {
    if (door_ != nullptr) door_->withdraw(id_);
  }

 private:
  friend class Door;
  DoorEntrance(Door* door, std::uint64_t id) : door_(door), id_(id) {}
  Door* door_ = nullptr;
  std::uint64_t id_ = 0;
};

// One attempt through a door, open while this lives; no door (nullptr) is no attempt.
class DoorAttempt {
 public:
  DoorAttempt(Door* door, const std::string& page_url, MayBeLocal may_be_local) : door_(door) {
    if (door_ != nullptr) door_->open(page_url, may_be_local);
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
