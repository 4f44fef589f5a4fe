/*
 * Does arithmetic on decimal numbers kept as digit strings, so no integer type limits their size.
 * Parsing turns digits of any script into ASCII without leading zeros, and the comparison relies
 * on that form.
 */
#include "text/decimal.h"

#include <algorithm>

#include "text/decimal_digit_table.h"
#include "text/utf8.h"

namespace varrowen {

namespace {

std::optional<unsigned char> digit_value(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<unsigned char>(c - U'0');
  const auto* begin = text::internal::kDecimalDigits;
  const auto* end = begin + text::internal::kDecimalDigitCount;
  // The search gives the first entry not below `c`, which may be another character or the end,
  // hence the check after it.
  const auto* it = std::lower_bound(
      begin, end, c,
      [](const text::internal::DecimalDigit& d, char32_t key) { return d.code_point < key; });
  if (it == end || it->code_point != c) return std::nullopt;
  return it->value;
}

}  // namespace

std::optional<std::string> parse_decimal_digits(std::string_view utf8) {
  if (utf8.empty()) return std::nullopt;
  std::string digits;
  digits.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto step = decode_utf8_step(utf8, pos);
    if (!step.valid) return std::nullopt;
    const auto value = digit_value(step.code_point);
    if (!value) return std::nullopt;
    // Leading zeros carry no value; dropping them as we go keeps the result canonical.
    if (*value != 0 || !digits.empty()) digits.push_back(static_cast<char>('0' + *value));
    pos += step.length;
  }
  // Text of zeros only, such as "000", has left nothing in `digits`.
  if (digits.empty()) return "0";
  return digits;
}

std::string increment_decimal(std::string n) {
  for (auto it = n.rbegin(); it != n.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return n;
    }
    *it = '0';
  }
  // Reached when every digit was 9: "99" has become "00" and now turns into "100".
  n.insert(n.begin(), '1');
  return n;
}

bool decimal_less(const std::string& a, const std::string& b) {
  // Without leading zeros the longer number is the larger: 9 < 10, though "9" sorts after "10" as
  // text.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace varrowen
