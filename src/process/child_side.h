#pragma once

#include <sys/types.h>

#include <cstdint>

namespace varrowen {

struct OwnNetworkPlan;

// The child's ends of its pipes, -1 for those it does not get, and the port it is held to.
struct ChildEnds {
  int command_reader = -1;  // becomes descriptor 3
  int answer_writer = -1;   // becomes descriptor 4
  int stderr_writer = -1;   // becomes descriptor 2
  std::uint16_t tcp_port_only = 0;
  // Not null: the network of its own it enters first (own_network.h).
  const OwnNetworkPlan* own_network = nullptr;
};

// The child's side between fork and exec: its own process group, death with `parent`, the
// signal mask and SIGPIPE as a program expects them, the standard streams on /dev/null but for
// the ends it is given, no other descriptor below `close_limit`, the port rule; then `argv`
// with `envp`. Only async-signal-safe calls: it runs in a copy of a threaded process. Ends
// with status 127 when any step fails.
[[noreturn]] void become_child(char* const* argv, char* const* envp, pid_t parent, ChildEnds ends,
                               int close_limit) noexcept;

}  // namespace varrowen
