#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varrowen {

// The built-in style every saved page is shown with (page_style.css): the engines hand it to
// the page as the user style sheet it is printed with, and the one-file HTML holds it. Every
// page legible on paper, and on a marked blog article only the title and the body.
extern const std::string_view kPageStyleSheet;

// The style a saved page is shown with: the built-in style sheet, then the user's own CSS file
// (none when `user_style_sheet` is empty, or when it cannot be read whole or is over 1 MiB). A
// newline stands between the two, so that an unclosed comment at the end of ours cannot
// swallow theirs.
std::string page_style_sheet(const std::filesystem::path& user_style_sheet);

}  // namespace varrowen
