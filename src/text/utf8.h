#pragma once

#include <string>
#include <string_view>

// Strict UTF-8: no overlongs, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Decodes bytes in the named character set into UTF-8. "gbk" and "gb2312" are read as
// GB18030 (a superset); an unknown charset is read as UTF-8; bytes that do not decode
// become U+FFFD. The result is always strict UTF-8.
std::string decode_to_utf8(std::string_view bytes, std::string_view charset);
