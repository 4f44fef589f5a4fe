// The settings parser: whatever the text, the addresses it keeps are http(s) addresses and
// every problem names a line of the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "fuzz_check.h"

namespace varrowen {

namespace {
bool is_http(const std::string& value) {
  std::string lower = value.substr(0, 8);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.starts_with("http://") || lower.starts_with("https://");
}
}  // namespace

}  // namespace varrowen

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SettingsRead read = read_settings(text);
  FUZZ_CHECK(is_http(read.settings.search.search_origin));
  FUZZ_CHECK(read.settings.search.custom_search_base.empty() ||
             is_http(read.settings.search.custom_search_base));
  size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  for (const SettingsProblem& problem : read.problems) {
    FUZZ_CHECK(problem.line >= 1 && static_cast<size_t>(problem.line) <= lines);
    FUZZ_CHECK(!settings_problem_line("varrowen.ini", problem).empty());
  }
  return 0;
}
