/*
 * Translates between a comma list of format names and the flags of OutputFormats. One table pairs
 * each name with its flag, so parsing and writing agree on the spelling, and its order is the
 * order in which a list is written, whatever order was typed.
 */
#include "core/output_formats.h"

#include <array>

#include "core/ascii.h"

namespace varrowen {

namespace {

struct FormatName {
  std::string_view name;
  bool OutputFormats::*flag;
};

constexpr std::array<FormatName, 4> kFormatNames = {{
    {"pdf", &OutputFormats::pdf},
    {"markdown", &OutputFormats::markdown},
    {"html", &OutputFormats::html},
    {"epub", &OutputFormats::epub},
}};

}  // namespace

std::variant<OutputFormats, std::string> parse_output_formats(std::string_view list) {
  if (trim(list).empty()) return std::string("的值为空，应至少有 pdf、markdown、html、epub 之一");
  OutputFormats formats;
  // PDF is on by default, so it is cleared first; otherwise "html" alone would also ask for a PDF.
  formats.pdf = false;
  while (true) {
    const auto comma = list.find(',');
    const std::string_view name = trim(list.substr(0, comma));
    const FormatName* known = nullptr;
    for (const FormatName& format : kFormatNames)
      if (format.name == name) known = &format;
    if (known == nullptr) {
      if (name.empty()) return std::string("的值中有空的格式名（多余的逗号）");
      return "的值中“" + std::string(name) + "”不是 pdf、markdown、html 或 epub";
    }
    formats.*(known->flag) = true;
    if (comma == std::string_view::npos) break;
    // After "pdf," the rest is empty, so the next pass finds an empty name and reports the extra
    // comma.
    list.remove_prefix(comma + 1);
  }
  return formats;
}

std::string output_formats_list(const OutputFormats& formats) {
  std::string list;
  for (const FormatName& format : kFormatNames) {
    if (!(formats.*(format.flag))) continue;
    if (!list.empty()) list += ',';
    list += format.name;
  }
  return list;
}

}  // namespace varrowen
