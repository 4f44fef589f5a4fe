#pragma once

#include <chrono>
#include <string>

namespace varrowen {

// `when` in the local time zone, written by strftime's `format` (up to 63 bytes of text); the
// saved files and their source lines say when they were saved the way the user's clock does.
std::string format_local_time(std::chrono::system_clock::time_point when, const char* format);

// How far the local time zone is from UTC at `when`, in minutes (east positive).
int utc_offset_minutes(std::chrono::system_clock::time_point when);

}  // namespace varrowen
