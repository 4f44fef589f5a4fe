#pragma once

#include <chrono>
#include <string>

namespace varrowen {

// The line that ends every saved page, in every format: where it came from and the day it was
// saved in local time, "本文转存自：{address}（YYYY-MM-DD）".
std::string source_note(const std::string& address, std::chrono::system_clock::time_point saved);
// The same line with the day as already written, "YYYY-MM-DD".
std::string source_note(const std::string& address, const std::string& date);

// When a page was saved as a YAML or ISO 8601 timestamp in local time with its offset from
// UTC: "2026-12-16T12:05:09+08:00".
std::string saved_timestamp(std::chrono::system_clock::time_point saved);

}  // namespace varrowen
