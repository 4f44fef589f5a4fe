#pragma once

#include <string>

namespace varrowen {

// `repeat` copies of `piece`, gzip-compressed a block at a time so that the inflated text is
// never held: a small answer that a client inflates to a huge body.
std::string gzip_of_repeated(const std::string& piece, long repeat);

}  // namespace varrowen
