#pragma once

#include <string>
#include <string_view>

#include "engine/devtools_pipe.h"
#include "web/captured_page.h"

namespace varrowen {

// The script that reads what a page says of itself (page_metadata.js): a function expression,
// called with nothing, that returns {author, published, siteName}.
extern const std::string_view kPageMetadataScript;

// Chromium: what the page in the tab attached as `session` says of its author, publication
// date and site; nothing of a page that refuses the script (its document went away). Throws
// DevToolsBroken as the pipe's call does.
PageMetadata read_page_metadata(DevToolsPipe& pipe, const std::string& session,
                                DevToolsPipe::Clock::time_point deadline);

}  // namespace varrowen
