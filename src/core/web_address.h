#pragma once

#include <string_view>

namespace varrowen {

// Whether `text` is an absolute http or https address that both libcurl and the engines
// read the same way: it starts with "http://" or "https://" (in any case) and a host, holds no
// control character or space, and libcurl's parser accepts it. wkhtmltopdf takes any
// argument starting with "-" for an option, and libcurl would guess a scheme or fold "http:/x"
// into "http://x", so nothing looser may reach either of them. The settings' addresses are
// held to this same rule, so that an address the settings accept is one a request can use.
bool is_web_address(std::string_view text);

}  // namespace varrowen
