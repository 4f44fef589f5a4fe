#pragma once

#include <string>
#include <string_view>

namespace varrowen {

// Replaces every emoji sequence of Unicode's emoji list by its name between square
// brackets, e.g. "[grinning_face]", longest sequence first. Names hold only characters that
// are legal in file names on Windows and Linux. Everything else stays as it is.
std::string emoji_to_text(std::string_view utf8);

}  // namespace varrowen
