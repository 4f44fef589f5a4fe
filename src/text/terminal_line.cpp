/*
 * Turns arbitrary text into one bounded line for a terminal. terminal_line() goes word by word:
 * separators become spaces, a word holding a web address is replaced whole, and the rest passes
 * through append_word(), which decodes it strictly. Both loops run until the line is over the
 * limit, and that overshoot is the sign that a cut is due.
 */
#include "text/terminal_line.h"

#include <algorithm>

#include "text/utf8.h"

namespace varrowen {

namespace {

constexpr std::string_view kAddressSubstitute = "<address>";

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass for
// blanks.
bool ends_word(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

// Appends `word` character by character until `line` is over `max_bytes`.
void append_word(std::string& line, std::string_view word, std::size_t max_bytes) {
  for (std::size_t pos = 0; pos < word.size() && line.size() <= max_bytes;) {
    const Utf8Step step = decode_utf8_step(word, pos);
    if (!step.valid) {
      line += kReplacementCharacter;
    } else if (step.code_point >= 0x80 && step.code_point <= 0x9F) {
      line += ' ';
    } else {
      line.append(word.substr(pos, step.length));
    }
    pos += step.length;
  }
}

}  // namespace

std::string terminal_line(std::string_view text, std::size_t max_bytes, std::string_view cut_mark) {
  std::string line;
  line.reserve(std::min(text.size(), max_bytes) + 1);
  for (std::size_t pos = 0; pos < text.size() && line.size() <= max_bytes;) {
    if (ends_word(text[pos])) {
      line += ' ';
      ++pos;
      continue;
    }
    // No character of UTF-8 (nor its ill-formed parts) spans an ASCII byte, so a word holds
    // whole characters.
    std::size_t end = pos;
    while (end < text.size() && !ends_word(text[end])) ++end;
    const std::string_view word = text.substr(pos, end - pos);
    if (word.find("://") != std::string_view::npos) {
      line += kAddressSubstitute;
    } else {
      append_word(line, word, max_bytes);
    }
    pos = end;
  }
  if (line.size() > max_bytes) {
    // Room for the mark comes off the limit first: with 10 bytes and a mark of 3, at most 7 bytes
    // of text stay.
    const std::size_t kept = max_bytes - std::min(max_bytes, cut_mark.size());
    line.resize(utf8_boundary_at_or_before(line, kept));
    line += cut_mark;
  }
  return line;
}

}  // namespace varrowen
