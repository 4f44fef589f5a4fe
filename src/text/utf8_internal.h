#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text::internal {

// One step of a strict UTF-8 decode at `pos`. When the bytes there are not a well-formed
// character, `length` is the maximal ill-formed subpart (at least one byte): Unicode's
// recommended unit for one U+FFFD.
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Utf8Step decode_utf8_step(std::string_view bytes, std::size_t pos);

// Copies `bytes`, turning every ill-formed part into U+FFFD.
void append_utf8_replacing_invalid(std::string& out, std::string_view bytes);

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace text::internal
