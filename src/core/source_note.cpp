/*
 * Builds the texts that record a page's address and when it was saved, in local time.
 */
#include "core/source_note.h"

#include <cstdio>
#include <cstdlib>

#include "core/local_time.h"

namespace varrowen {

std::string source_note(const std::string& address, std::chrono::system_clock::time_point saved) {
  return source_note(address, saving_date(saved));
}

std::string source_note(const std::string& address, const std::string& date) {
  return "本文转存自：" + address + "（" + date + "）";
}

std::string saving_date(std::chrono::system_clock::time_point saved) {
  return format_local_time(saved, "%Y-%m-%d");
}

std::string saved_timestamp(std::chrono::system_clock::time_point saved) {
  const int offset = utc_offset_minutes(saved);
  char zone[16];
  // The sign is printed apart from the absolute values, because dividing by 60 loses it for
  // offsets under an hour: -30 gives "-00:30", and 330 gives "+05:30".
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                std::abs(offset) % 60);
  return format_local_time(saved, "%Y-%m-%dT%H:%M:%S") + zone;
}

}  // namespace varrowen
