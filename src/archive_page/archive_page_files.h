#pragma once

#include <string_view>

namespace varrowen {

// The archive page's filter script (archive_filter.js) and style sheet (archive_page.css),
// built into the program; the page allows them by their hashes.
extern const std::string_view kArchiveFilterScript;
extern const std::string_view kArchivePageStyle;

}  // namespace varrowen
