#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "saver/resource_watch.h"

struct ConverterSettings {
  // Looked in first for the converter, then the PATH.
  std::filesystem::path search_dir = ".";
  // Paper size, clean-up of blog articles, the user's style sheet, and the bounds on an
  // attempt's time, memory and processor time.
  PdfSettings pdf;
};

// The converter's executable as it stands now (looked up afresh at every call).
std::optional<std::filesystem::path> find_converter(const std::filesystem::path& search_dir);

// The converter's command line for rendering `url` into `output`: media (a page's images and
// style sheets) that fail are tolerated, a page that fails to load itself is not. The page is
// laid out as `pdf` says, with `style_sheet` as its user style sheet (none when empty), and
// `source_line` (source_line_script()) run after the clean-up script (none when empty).
std::vector<std::string> converter_command(const std::filesystem::path& converter,
                                           const PdfSettings& pdf,
                                           const std::filesystem::path& style_sheet,
                                           const std::string& url,
                                           const std::filesystem::path& output,
                                           const std::string& source_line = {});

// How one run of the converter went.
struct ConverterRun {
  bool whole_pdf = false;  // it ended on its own in time, and the output is a whole PDF on disk
  std::string failure;     // otherwise why not, in a few words that never hold the address
};

// Runs the converter's `command` line (converter_command) once, writing into `output`, waits
// at most `time_limit` with its memory and processor time within `limits`, and judges the file
// it wrote; a whole PDF is synced to the disk. By the time this returns nothing the converter
// started is still running, so nothing can write into the output any more. Throws when the
// converter cannot be started or the file not synced.
ConverterRun run_converter(const std::vector<std::string>& command,
                           const std::filesystem::path& output, std::chrono::seconds time_limit,
                           const ResourceLimits& limits = {});

// One attempt at rendering the page at `url` (an absolute http or https address) into
// output_dir / file_name. Succeeds when the converter ended on its own within the bounds of
// settings.pdf (time, memory, processor time) and wrote a whole PDF, its document information
// (write_provenance: `title`, `url`, the time) was written, and the PDF is on the disk under
// file_name (the file and then the folder synced). A failed attempt leaves an earlier file of
// that name as it was, no partial file behind, and one line on standard error saying why
// (naming the file, not the address).
bool convert_page(const ConverterSettings& settings, const std::string& url,
                  const std::filesystem::path& output_dir, const std::string& file_name,
                  const std::string& title);

// Kills every converter still running; for the moment the program ends.
void kill_running_converters();

// Removes the files that this process's unfinished attempts left in `output_dir`; for the
// moment the program ends, after kill_running_converters(). Never fails.
void remove_unfinished_outputs(const std::filesystem::path& output_dir);
