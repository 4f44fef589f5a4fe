#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "web/captured_page.h"

namespace varrowen {

// `text` as a YAML double-quoted scalar: any title, address or name reads back as the same
// string, whatever quotes, colons, "#", "&", line breaks or control characters it holds.
std::string yaml_quoted(std::string_view text);

// The YAML front matter of a page's Markdown file, "---" to "---" and a blank line: title (one
// line: its white space as the page's <title> has it is collapsed), source and saved, and
// author, published and site_name where the page states them.
std::string front_matter(const CapturedPage& page);

// Whether `file` is a Markdown file saved from `url`: it starts with front matter as written
// above whose source is that address.
bool markdown_saved_from(const std::filesystem::path& file, const std::string& url);

// The value of `key` in the front matter `head` (from its opening fence to its closing one), as
// front_matter() wrote it; empty when it has none.
std::string front_matter_value(std::string_view head, std::string_view key);

}  // namespace varrowen
