#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varrowen {

// The name server of an engine's network of its own (process/own_network.h), for an engine
// that looks every name up before it asks its proxy, and would otherwise give up on a name it
// cannot look up. Every name has one placeholder IPv4 address, which leads nowhere in that
// network (the door's listener is all there is); the engine then asks the door by name, and the
// door looks the name up itself. IPv6 addresses it has none.

// The placeholder: from the range kept for documentation.
inline constexpr unsigned char kPlaceholderAddress[4] = {192, 0, 2, 1};

// The answer to one DNS query (a datagram, RFC 1035): its question with the placeholder for
// an A question of class IN, and no answer for any other; nothing for what is not one well-formed
// standard query of one question (it is dropped).
std::optional<std::string> name_answer(std::string_view query);

// Answers the queries waiting on the UDP socket `fd`, a bounded number of them, without
// waiting for any.
void answer_name_queries(int fd) noexcept;

}  // namespace varrowen
