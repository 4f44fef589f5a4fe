#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varrowen {

// Splits a query as sent on the wire ("a=1&b=%E4%B8%AD") into decoded pairs, in order. Only
// percent escapes are decoded: '+' stays '+', so tests see exactly what the client encoded.
// A piece without '=' gives an empty value; empty pieces are skipped.
std::vector<std::pair<std::string, std::string>> parse_raw_query(std::string_view raw);

// Decodes %XX escapes; a '%' not followed by two hex digits is kept as it is.
std::string percent_decode(std::string_view text);

}  // namespace varrowen
