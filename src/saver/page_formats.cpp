#include "saver/page_formats.h"

#include <cstdio>

#include "core/page_style.h"
#include "formats/markdown_file.h"
#include "formats/onefile_html.h"
#include "formats/pandoc.h"
#include "process/resource_watch.h"

namespace varrowen {

namespace {

void say_image_note(const std::string& file, const std::string& note) {
  if (note.empty()) return;
  const std::string line = "formats: \"" + file + "\": " + note + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace

bool wants_captured_page(const EngineSetup& settings) {
  return settings.formats.need_browser();
}

std::optional<std::string> write_page_formats(const CapturedPage& page, const EngineSetup& settings,
                                              const std::filesystem::path& output_dir,
                                              const std::string& stem) {
  if (settings.formats.markdown) {
    const auto program = find_pandoc();
    if (!program) return "markdown: pandoc not found";
    const Pandoc pandoc{*program, settings.engine.time_limit, resource_limits(settings.engine)};
    const FormatWritten written = write_markdown(page, output_dir, stem, pandoc);
    if (!written.written) return "markdown: " + written.problem;
    say_image_note(stem + ".md", written.image_note);
  }
  if (settings.formats.html) {
    const FormatWritten written =
        write_onefile_html(page, output_dir, stem, page_style_sheet(settings.pdf.style_sheet));
    if (!written.written) return "html: " + written.problem;
    say_image_note(stem + ".html", written.image_note);
  }
  return std::nullopt;
}

}  // namespace varrowen
