#pragma once

#include <cstdint>

namespace varrowen {

// Holding a process to TCP connections to one port: a Landlock rule, where the kernel has
// network rules (Linux 6.7 and later).

// Whether this kernel can hold a child to one TCP port (SpawnOptions::tcp_port_only).
bool tcp_port_rules_supported();

// Holds this process and what it starts to TCP connections to `port`; async-signal-safe, for
// a child between fork and exec. True where the kernel has no network rules (nothing to hold
// it with); false when it has them and they could not be set (the child must not run then).
bool restrict_tcp_to(std::uint16_t port) noexcept;

}  // namespace varrowen
