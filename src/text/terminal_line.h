#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varrowen {

// Text from another program (an engine's error line, pandoc's cause) made fit to show as
// one line on a terminal:
// - every word (bytes between spaces and control characters) that holds "://" becomes
//   "<address>": a page's address may carry an access token in its query;
// - control characters (C0 with the line breaks, DEL, C1) become spaces, so that no escape
//   sequence reaches the terminal;
// - bytes that are not UTF-8 become U+FFFD;
// - a line longer than `max_bytes` is cut at a character's start and ends in `cut_mark`, the
//   whole at most `max_bytes`.
// The work is bounded by `max_bytes`, beside finding the end of one word.
std::string terminal_line(std::string_view text, std::size_t max_bytes, std::string_view cut_mark);

}  // namespace varrowen
