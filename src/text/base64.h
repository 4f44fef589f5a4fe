#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varrowen {

// The bytes of standard base64 text (RFC 4648, section 4). The padding may be left out, but
// where it is present it completes the last group of four. nullopt for a character outside the
// alphabet (white space and the URL-safe "-" and "_" included), "=" anywhere but at the end,
// or a last group of a single character, which holds no whole byte.
std::optional<std::string> decode_base64(std::string_view text);

// Standard base64 text of `bytes`, padded, on one line.
std::string encode_base64(std::string_view bytes);

}  // namespace varrowen
