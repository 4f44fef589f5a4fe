#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "formats/article_document.h"
#include "formats/written.h"
#include "web/captured_page.h"

namespace varrowen {

// Writes the page's article as one HTML file, `<name>.html` in `output_dir`, that shows
// everything with the network off: the title, the body with every image kept inlined as a
// data: address, formulas as their TeX, and the source line at its end, styled by
// `style_sheet` (the page style, core/page_style.h) and nothing of the site's. It holds no script,
// and its content security policy lets it load nothing from anywhere. Whole or absent; a failure
// leaves an earlier file as it was.
FormatWritten write_onefile_html(const CapturedPage& page, const std::filesystem::path& output_dir,
                                 const std::string& name, std::string_view style_sheet,
                                 const ImageBounds& bounds = {});

// Whether `file` is a one-file HTML saved from `url`: its head, as written above, names that
// address as its source.
bool onefile_html_saved_from(const std::filesystem::path& file, const std::string& url);

// The content of `<meta name="NAME" content="…">` in an HTML head, as the files written here
// (and the archive page) spell it; empty when it has none.
std::string onefile_html_meta(std::string_view head, std::string_view name);

}  // namespace varrowen
