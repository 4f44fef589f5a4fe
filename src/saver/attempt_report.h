#pragma once

#include <string_view>

namespace varrowen {

// Standard error's account of failed conversion attempts: one line each, naming the file and
// never the address. With Verbosity::verbose every attempt's line is written at once;
// otherwise only the line of a page's last attempt, when the page saver gives the page up, so
// that the reason of a page not saved is always said, once.

// The converter's line for a failed attempt (no line break). Made safe for a terminal first:
// control characters become spaces, bytes that are not UTF-8 U+FFFD, anything that looks like
// a web address "<address>" (a converter may name the page, whose query may hold an access
// token), and a line over 1 KiB is cut.
void report_failed_attempt(std::string_view line) noexcept;

// The page saver has given up the page whose attempts this thread made last: says the last
// attempt's line, unless every attempt's line was said already.
void report_given_up() noexcept;

}  // namespace varrowen
