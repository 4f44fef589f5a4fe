/*
 * Checks the files beside the PDF, stopping at the first that fails; with neither Markdown nor
 * HTML asked for, the answer is true.
 */
#include "commands/saved_formats.h"

#include "formats/front_matter.h"
#include "formats/onefile_html.h"

namespace varrowen {

bool other_formats_saved(const SavedSource& saved, const std::string& url,
                         const OutputFormats& formats) {
  std::filesystem::path stem = saved.file;
  // Drops only the last extension: "v1.2.pdf" gives "v1.2", then "v1.2.md" by appending, where
  // replacing again would give "v1.md".
  stem.replace_extension();
  if (formats.markdown && !markdown_saved_from(stem.string() + ".md", url)) return false;
  if (formats.html && !onefile_html_saved_from(stem.string() + ".html", url)) return false;
  return true;
}

}  // namespace varrowen
