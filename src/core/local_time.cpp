/*
 * Converts a clock time to the local zone's calendar fields, from which it formats text or takes
 * the UTC offset.
 */
#include "core/local_time.h"

#include <ctime>

namespace varrowen {

namespace {

std::tm local_time(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // Fills the caller's own struct, so concurrent calls share no result buffer.
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

std::string format_local_time(std::chrono::system_clock::time_point when, const char* format) {
  const std::tm local = local_time(when);
  char text[64];
  // strftime returns 0 when the text does not fit, which gives an empty string.
  const std::size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

int utc_offset_minutes(std::chrono::system_clock::time_point when) {
  // Time zones lie within a day of UTC.
  return static_cast<int>((local_time(when).tm_gmtoff / 60) % (24 * 60));
}

}  // namespace varrowen
