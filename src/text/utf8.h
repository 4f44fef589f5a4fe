#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varrowen {

// Strict UTF-8: no overlongs, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// One step of a strict UTF-8 decode at `pos` (< bytes.size()). When the bytes there are not a
// well-formed character, `length` is the maximal ill-formed subpart (at least one byte):
// Unicode's recommended unit for one U+FFFD. The only place that knows UTF-8's byte rules.
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Utf8Step decode_utf8_step(std::string_view bytes, std::size_t pos);

// The last character boundary at or before `limit` in valid UTF-8 `text`: where to cut it so
// that no character is split.
std::size_t utf8_boundary_at_or_before(std::string_view text, std::size_t limit);

// Appends the code point `c` (at most U+10FFFF, not a surrogate) to `out` in UTF-8.
void append_utf8(std::string& out, char32_t c);

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Decodes bytes in the named character set into UTF-8. "gbk" and "gb2312" are read as
// GB18030 (a superset); an unknown charset is read as UTF-8; bytes that do not decode
// become U+FFFD. The result is always strict UTF-8.
std::string decode_to_utf8(std::string_view bytes, std::string_view charset);

}  // namespace varrowen
