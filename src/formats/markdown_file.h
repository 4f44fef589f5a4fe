#pragma once

#include <filesystem>
#include <string>

#include "formats/article_document.h"
#include "formats/pandoc.h"
#include "formats/written.h"
#include "web/captured_page.h"

namespace varrowen {

// Writes the page's article as GitHub-flavoured Markdown to `<name>.md` in `output_dir`, its
// images in `<name>.assets/` beside it (as the common Markdown editors keep them), linked by
// relative addresses that hold for any name: YAML front matter (front_matter.h), the title as
// a heading, code as fenced blocks with their language, tables as pipe tables where they can
// be one (else HTML), formulas as $TeX$ and $$TeX$$. Converted by pandoc under its bounds.
// The file and the folder are each whole or absent, and a failure leaves an earlier pair as it
// was.
FormatWritten write_markdown(const CapturedPage& page, const std::filesystem::path& output_dir,
                             const std::string& name, const Pandoc& pandoc,
                             const ImageBounds& bounds = {});

// `path` as the address part of a Markdown link: each byte that would end or change the
// address (blanks, parentheses, angle brackets, "%", "#", "?", control characters) written as
// %XX; the rest, Chinese among it, as it is.
std::string markdown_link_address(std::string_view path);

}  // namespace varrowen
