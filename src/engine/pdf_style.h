#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varrowen {

// The converter's built-in user style sheet (pdf_style.css): every page legible on paper, and
// on a marked blog article only the title and the body.
extern const std::string_view kPdfStyleSheet;
// The script the converter runs once a page has loaded (pdf_clean.js): it marks a blog
// article page and hides what is neither its title nor its body.
extern const std::string_view kPdfCleanScript;
// Chromium's page breaks as a reader's (pdf_breaks.js): a function expression, to be called
// with the height of the paper's printed area in CSS pixels.
extern const std::string_view kPdfBreaksScript;

// The style a page is printed with: the built-in style sheet, then the user's own CSS file (none
// when `user_style_sheet` is empty, or when it cannot be read whole or is over 1 MiB). A newline
// stands between the two, so that an unclosed comment at the end of ours cannot swallow theirs.
std::string print_style_sheet(const std::filesystem::path& user_style_sheet);

}  // namespace varrowen
