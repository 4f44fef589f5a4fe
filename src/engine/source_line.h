#pragma once

#include <chrono>
#include <string>

namespace varrowen {

// The printed page ends with one line naming where it came from and when it was saved:
// "本文转存自：{address}（{date}）".
std::string source_line_text(const std::string& address, const std::string& date);

// The day of `when` in local time, "YYYY-MM-DD", as the source line shows it.
std::string saving_date(std::chrono::system_clock::time_point when);

// A script that an engine runs once the page has loaded, after the clean-up script: it adds
// the source line at the end of the article body of a cleaned article, else at the end of the
// page's body. The whole script is ASCII (the address and the wording are inside a JSON string
// literal with everything else escaped), and the line goes in as a text node, so that no
// address can add markup or script to the page.
std::string source_line_script(const std::string& address, const std::string& date);

}  // namespace varrowen
