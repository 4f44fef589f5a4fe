#pragma once

#include <string>
#include <string_view>

namespace varrowen {

// Letter case and blanks of ASCII text. Bytes beyond ASCII (UTF-8 text, other charsets) are
// never changed, whatever the C locale says, so these are safe on any bytes.

// Whether `c` is one of A-Z, a-z and 0-9.
bool is_ascii_alnum(char c);

// The text with A-Z made a-z.
std::string ascii_lower(std::string_view text);

// Whether `text` starts with `prefix`, A-Z and a-z counting as the same.
bool starts_with_no_case(std::string_view text, std::string_view prefix);

// The text without the leading and trailing bytes found in `blanks`.
inline constexpr std::string_view kAsciiBlanks = " \t\r\n";
std::string_view trim(std::string_view text, std::string_view blanks = kAsciiBlanks);

}  // namespace varrowen
