#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varrowen {

// The value of a text made only of Unicode decimal digits (any script, e.g. full-width),
// as ASCII digits without leading zeros ("0" for zero). No limit on size. nullopt for an
// empty text or any other character (space, sign, point).
std::optional<std::string> parse_decimal_digits(std::string_view utf8);

// n + 1 for an ASCII decimal n without leading zeros.
std::string increment_decimal(std::string n);
// a < b for ASCII decimals without leading zeros.
bool decimal_less(const std::string& a, const std::string& b);

}  // namespace varrowen
