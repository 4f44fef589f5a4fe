/*
 * Makes a single pass over the text by strict UTF-8 steps, holding white space back as a flag that
 * turns into one space only when a kept character follows.
 */
#include "text/one_line.h"

#include "text/utf8.h"

namespace varrowen {

namespace {

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Unicode's White_Space characters other than the controls.
bool is_white_space(char32_t c) {
  return c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_bidi_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  // Trailing white space never leaves this flag, and put skips the space while the line is still
  // empty, which drops leading white space.
  bool space_pending = false;
  const auto put = [&](std::string_view bytes) {
    if (space_pending && !line.empty()) line += ' ';
    space_pending = false;
    line += bytes;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_step(text, pos);
    const std::string_view bytes = text.substr(pos, step.length);
    pos += step.length;
    if (!step.valid) {
      put(kReplacementCharacter);
    } else if (is_control(step.code_point) || is_white_space(step.code_point)) {
      space_pending = true;
    } else if (!is_bidi_control(step.code_point)) {
      // A dropped bidi control leaves space_pending as it was, so "a", space, U+202E, space, "b"
      // still gives "a b".
      put(bytes);
    }
  }
  return line;
}

}  // namespace varrowen
