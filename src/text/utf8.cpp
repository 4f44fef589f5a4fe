/*
 * The forward walks here advance by the length decode_utf8_step returns, which is at least 1 even
 * for bad bytes, so they end. Validation stops at the first bad step, while replacement copies
 * good steps and writes one U+FFFD for each bad one. append_utf8 goes the other way, from code
 * point to bytes, and relies on its caller for a valid value.
 */
#include "text/utf8.h"

#include "text/utf8_internal.h"

namespace varrowen {

Utf8Step decode_utf8_step(std::string_view bytes, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80) return {lead, 1, true};

  // The narrowed range of the second byte is what rules out overlongs (E0, F0),
  // surrogates (ED) and code points above U+10FFFF (F4).
  std::size_t trail_count = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_count = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_count = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_count = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    // A stray continuation byte (80 to BF), or a lead that could only start an overlong (C0, C1)
    // or a value above U+10FFFF (F5 and up).
    return {0, 1, false};
  }

  for (std::size_t i = 1; i <= trail_count; ++i) {
    if (pos + i >= bytes.size()) return {0, i, false};
    const auto byte = static_cast<unsigned char>(bytes[pos + i]);
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    // The offending byte is not counted, so the next step starts at it: E4 B8 41 gives length 2,
    // and the "A" survives.
    if (byte < low || byte > high) return {0, i, false};
    // E4 B8 AD runs 0x4, 0x138, 0x4E2D.
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, trail_count + 1, true};
}

std::size_t utf8_boundary_at_or_before(std::string_view text, std::size_t limit) {
  // Also keeps text[limit] below in range.
  if (limit >= text.size()) return text.size();
  // A continuation byte (10xxxxxx) never starts a character.
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

namespace text::internal {

void append_utf8_replacing_invalid(std::string& out, std::string_view bytes) {
  // Only a first estimate: a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(out.size() + bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Step step = decode_utf8_step(bytes, pos);
    if (step.valid) {
      out.append(bytes.substr(pos, step.length));
    } else {
      out.append(kReplacementCharacter);
    }
    pos += step.length;
  }
}

}  // namespace text::internal

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto step = decode_utf8_step(bytes, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: the top bits go in the lead, six in each trailing byte.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace varrowen
