#pragma once

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace varrowen {

namespace text::internal {

// Copies `bytes`, turning every ill-formed part into U+FFFD.
void append_utf8_replacing_invalid(std::string& out, std::string_view bytes);

}  // namespace text::internal

}  // namespace varrowen
