/*
 * Converts bytes to base64 text and back. Decoding settles the padding first, then shifts six bits
 * per character into an accumulator and takes out a byte whenever eight are pending. Encoding
 * turns each three bytes into four characters and pads the remainder.
 */
#include "text/base64.h"

#include <array>

namespace varrowen {

std::optional<std::string> decode_base64(std::string_view text) {
  static const std::array<signed char, 256> values = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
      table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
  }();
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // Padding must fill the last group: "TQ==" passes, "TQ=" does not, while a bare "TQ" is
  // accepted.
  if (padding > 2 || (padding > 0 && text.size() % 4 != 0)) return std::nullopt;
  text.remove_suffix(padding);
  if (text.size() % 4 == 1) return std::nullopt;

  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const int value = values[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    // Only the low `count` bits are still pending; older ones shift out of the unsigned value
    // harmlessly.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

namespace {

unsigned byte_at(std::string_view bytes, std::size_t i) {
  // Without the unsigned cast, a byte of 0x80 or more could sign-extend over its neighbours in the
  // group.
  return static_cast<unsigned char>(bytes[i]);
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned group =
        byte_at(bytes, i) << 16 | byte_at(bytes, i + 1) << 8 | byte_at(bytes, i + 2);
    // "Man" is 0x4D616E, cut into 19, 22, 5, 46: "TWFu".
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(group >> shift) & 63];
  }
  // One byte left gives two characters and "==", two give three and "=".
  if (const std::size_t left = bytes.size() - i; left > 0) {
    unsigned group = byte_at(bytes, i) << 16;
    if (left == 2) group |= byte_at(bytes, i + 1) << 8;
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

}  // namespace varrowen
