#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/descriptor_io.h"
#include "core/unique_fd.h"

namespace varrowen {

// A child in a network of its own (a network namespace): it holds loopback alone, and on it a
// TCP listener at 127.0.0.1:<port>, made in that network and handed back to us before the
// child's program runs, so that the one place the child can connect to is ours.

// What the child is to have in its own network.
struct OwnNetwork {
  // The listener's port: the door's own, as the child is told to use it.
  std::uint16_t port = 0;
  // Not empty: also a UDP socket on 127.0.0.1:53 handed back, for a name answerer of ours, and
  // this file in place of /etc/resolv.conf (in a mount namespace of the child's own), saying
  // where that is. For programs that look names up themselves before they ask their proxy.
  std::filesystem::path resolver_file;
};

// What the child's network hands back: the listener, and the name socket when asked for.
struct OwnNetworkEnds {
  UniqueFd listener;
  UniqueFd names;
};

// What resolver_file should say.
inline constexpr const char* kOwnNetworkResolverText = "nameserver 127.0.0.1\n";

// Why this system does not let us give a child a network of its own (a container may forbid
// namespaces); nothing when it does. Asked once of a child that tries it (probe_own_network),
// and told once on standard error under -v when it does not.
std::optional<std::string> own_network_refused();
// The same for a network with its own name server (OwnNetwork::resolver_file), which needs a
// mount namespace as well: a chroot, whose root is no mount point, allows the one and not the
// other.
std::optional<std::string> own_network_with_names_refused();
// The same asked afresh of a new child; `with_names` for the network with its name server.
std::optional<std::string> probe_own_network(bool with_names = false);

// The child's side, made before fork: nothing in it is allocated after.
struct OwnNetworkPlan {
  std::uint16_t port = 0;
  const char* resolver_file = nullptr;  // null for no names
  int hand_back = -1;                   // the child's end of a socket pair to us
};

// Enters the network: a user namespace of the child's own first when it is not root (its own
// ids mapped to themselves, so that the program it runs sees its usual non-root ids and keeps
// a sandbox of its own), loopback up, the listener (and name socket) made and sent over
// `plan.hand_back`. Async-signal-safe; false when a step fails.
bool enter_own_network(const OwnNetworkPlan& plan) noexcept;

// Our side: what the child at the other end of `ours` sent by `deadline`; throws
// std::system_error when it sent nothing (it could not make its network, or ended).
OwnNetworkEnds receive_own_network(int ours, Deadline deadline);

}  // namespace varrowen
