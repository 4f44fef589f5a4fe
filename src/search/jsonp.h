#pragma once

#include <string>
#include <string_view>

namespace varrowen {

// Unwraps a JSONP answer "callback(...)": the text before the first "(" is removed wherever
// it occurs, then "(" and ")" are stripped from both ends. Nothing else is changed, so an
// answer ending in ");" is left as text that is not JSON.
std::string unwrap_jsonp(std::string_view text);

}  // namespace varrowen
