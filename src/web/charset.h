#pragma once

#include <string>
#include <string_view>

namespace varrowen {

// The charset parameter of a Content-Type header, lower-case and unquoted; empty when none.
std::string charset_from_content_type(std::string_view content_type);
// The charset a <meta> element near the start of an HTML page declares; empty when none.
std::string charset_from_meta(std::string_view html);

}  // namespace varrowen
