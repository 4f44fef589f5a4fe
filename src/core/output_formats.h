#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace varrowen {

// What each saved page is written as. The PDF is the default; Markdown, one-file HTML and the
// batch book's EPUB are made from the page as the browser built it, so they need Chromium.
struct OutputFormats {
  bool pdf = true;
  bool markdown = false;
  bool html = false;
  bool epub = false;

  bool need_browser() const { return markdown || html || epub; }
  bool operator==(const OutputFormats&) const = default;
};

// A comma list of "pdf", "markdown", "html" and "epub" (blanks around a name allowed, a name
// given twice counted once), or the problem with it, e.g. "的值中“docx”不是 pdf、markdown、html
// 或 epub". An empty list asks for nothing, and is a problem too.
std::variant<OutputFormats, std::string> parse_output_formats(std::string_view list);

// The formats as the list would name them, e.g. "pdf,markdown".
std::string output_formats_list(const OutputFormats& formats);

}  // namespace varrowen
