#pragma once

#include <string_view>

namespace varrowen {

// The script the converter runs once a page has loaded (pdf_clean.js): it marks a blog
// article page and hides what is neither its title nor its body.
extern const std::string_view kPdfCleanScript;
// Chromium's page breaks as a reader's (pdf_breaks.js): a function expression, to be called
// with the height of the paper's printed area in CSS pixels.
extern const std::string_view kPdfBreaksScript;

}  // namespace varrowen
