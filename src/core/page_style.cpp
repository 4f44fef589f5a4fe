#include "core/page_style.h"

#include <cstddef>
#include <variant>

#include "core/file_reading.h"

namespace varrowen {

namespace {

// A style sheet is small; a larger file is not one, and reading it has to stop somewhere.
constexpr std::size_t kMaxUserStyleSheet = 1 << 20;

}  // namespace

std::string page_style_sheet(const std::filesystem::path& user_style_sheet) {
  std::string style(kPageStyleSheet);
  style += '\n';
  if (user_style_sheet.empty()) return style;
  auto read = read_plain_file(user_style_sheet, kMaxUserStyleSheet);
  if (auto* text = std::get_if<std::string>(&read)) style += *text;
  return style;
}

}  // namespace varrowen
