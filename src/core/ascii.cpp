/*
 * ASCII helpers that compare byte ranges; lowering and prefix matching share one case rule through
 * lower().
 */
#include "core/ascii.h"

namespace varrowen {

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  // Keeps text[i] below in range; an empty prefix matches any text.
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

std::string_view trim(std::string_view text, std::string_view blanks) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // For " ab " first is 1 and the last kept byte 2, so the length is 2 - 1 + 1 = 2. The result
  // views the caller's bytes, which must outlive it.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace varrowen
