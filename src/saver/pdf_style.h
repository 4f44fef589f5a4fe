#pragma once

#include <string_view>

// The converter's built-in user style sheet (pdf_style.css): every page legible on paper, and
// on a marked blog article only the title and the body.
extern const std::string_view kPdfStyleSheet;
// The script the converter runs once a page has loaded (pdf_clean.js): it marks a blog
// article page and hides what is neither its title nor its body.
extern const std::string_view kPdfCleanScript;
