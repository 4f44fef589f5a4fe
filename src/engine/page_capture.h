#pragma once

#include <string>

#include "engine/devtools_pipe.h"
#include "web/captured_page.h"

namespace varrowen {

// The longest document taken, in UTF-16 units as the page counts them: with JSON's escapes it
// stays within the pipe's bound on one message, and no article comes near it.
inline constexpr std::size_t kMaxCapturedHtmlUnits = std::size_t{16} << 20;

// Takes the page of the tab attached as `session` as it stands (its clean-up done) into
// `page`: its HTML, author and date where meta tags state them, and the bytes of the images its
// <img> elements show, from the browser's own session (its resource tree and cache: no second
// request), within `bounds`. An image the browser does not hold, or one past a bound, is left
// out (it stays a web address). The page's address, title and time are the saver's to set.
// Throws AttemptFailed when the document is over kMaxCapturedHtmlUnits or cannot be read,
// DevToolsBroken as the pipe's call does.
void capture_page(DevToolsPipe& pipe, const std::string& session, CapturedPage& page,
                  const ImageBounds& bounds, DevToolsPipe::Clock::time_point deadline);

}  // namespace varrowen
