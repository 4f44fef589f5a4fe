#pragma once

#include <string>

namespace varrowen {

// A script that an engine runs once the page has loaded, after the clean-up script: it adds
// the source line (core/source_note.h) of `address` saved on `date` at the end of the article
// body of a cleaned article, else at the end of the page's body. The whole script is ASCII
// (the address and the wording are inside a JSON string literal with everything else
// escaped), and the line goes in as a text node, so that no address can add markup or script
// to the page.
std::string source_line_script(const std::string& address, const std::string& date);

}  // namespace varrowen
