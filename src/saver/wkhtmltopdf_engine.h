#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "saver/page_engine.h"

// wkhtmltopdf's command line for rendering `url` into `output`: media (a page's images and
// style sheets) that fail are tolerated, a page that fails to load itself is not. The page is
// laid out as `pdf` says, with `style_sheet` as its user style sheet (none when empty).
std::vector<std::string> converter_command(const std::filesystem::path& converter,
                                           const PdfSettings& pdf,
                                           const std::filesystem::path& style_sheet,
                                           const std::string& url,
                                           const std::filesystem::path& output);

// How one run of the converter went.
struct ConverterRun {
  bool whole_pdf = false;  // it ended on its own in time, and the output is a whole PDF on disk
  std::string failure;     // otherwise why not, in a few words that never hold the address
};

// Runs the converter's `command` line (converter_command) once, writing into `output`, waits
// at most `time_limit`, and judges the file it wrote; a whole PDF is synced to the disk. For
// measuring the converter alone; the saver's attempts go through WkhtmltopdfEngine.
ConverterRun run_converter(const std::vector<std::string>& command,
                           const std::filesystem::path& output, std::chrono::seconds time_limit);

// wkhtmltopdf, run once per page: the built-in style and the user's in a private file for the
// run, the clean-up script as its run script.
class WkhtmltopdfEngine : public PageEngine {
 public:
  WkhtmltopdfEngine(std::filesystem::path converter, PdfSettings pdf)
      : converter_(std::move(converter)), pdf_(std::move(pdf)) {}

  RenderOutcome render(const std::string& url, const std::filesystem::path& output,
                       std::chrono::seconds time_limit) override;

  // Runs `command` as this engine runs its own.
  static RenderOutcome run(const std::vector<std::string>& command,
                           std::chrono::seconds time_limit);

 private:
  std::filesystem::path converter_;
  PdfSettings pdf_;
};
