#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varrowen {

using HeaderList = std::vector<std::string>;  // "Name: value" lines

// The two headers sent with every page request and with the search requests: a browser's
// User-Agent and a Referer on the site search at `search_origin`.
HeaderList make_headers(std::string_view search_origin);

}  // namespace varrowen
