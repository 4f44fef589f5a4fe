#pragma once

#include <string>
#include <string_view>

namespace varrowen {

// A title or name as one line of visible text, for a file name, a front matter's field or a
// PDF's document information:
// - control characters (C0 with the line breaks and tabs, DEL, C1) count as white space; every
//   run of white space (Unicode's, the full-width space included) becomes one space, and white
//   space at either end is dropped;
// - bidirectional embedding, override and isolate controls (U+202A-U+202E, U+2066-U+2069) are
//   dropped: invisible, they would show the rest of the line in another order;
// - bytes that are not UTF-8 become U+FFFD.
std::string one_line(std::string_view text);

}  // namespace varrowen
