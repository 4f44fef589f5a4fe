#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace varrowen {

// The line that ends every saved page, in every format: where it came from and the day it was
// saved in local time, "本文转存自：{address}（YYYY-MM-DD）".
std::string source_note(const std::string& address, std::chrono::system_clock::time_point saved);
// The same line with the day as already written (saving_date()).
std::string source_note(const std::string& address, const std::string& date);

// The day of `saved` in local time, "YYYY-MM-DD", as the line shows it.
std::string saving_date(std::chrono::system_clock::time_point saved);

// How the line is set where a format styles it (an inline style: the printed page's, and the
// one-file HTML's as the printed page ends): small, grey, not indented, and broken anywhere so
// that a long address stays within the page.
inline constexpr std::string_view kSourceNoteStyle =
    "margin:1.5em 0 0;padding:0;font-size:12px;color:#555;text-indent:0;word-break:break-all;"
    "overflow-wrap:break-word";

// When a page was saved as a YAML or ISO 8601 timestamp in local time with its offset from
// UTC: "2026-12-16T12:05:09+08:00".
std::string saved_timestamp(std::chrono::system_clock::time_point saved);

}  // namespace varrowen
