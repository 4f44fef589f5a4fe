#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/page_engines.h"
#include "process/resource_watch.h"

namespace varrowen {

// One attempt at rendering the page at `url` (an absolute http or https address) into
// output_dir / file_name with the engine `engines` choose. Succeeds when the engine finished
// within the bounds of settings.engine (time, memory, processor time) and wrote a whole PDF, its
// document information (write_provenance: `title`, `url`, the time) was written, and the PDF
// is on the disk under file_name (synced, then renamed; a folder that cannot be synced after
// the rename is said on standard error, and the attempt stands). A failed attempt
// leaves an earlier file of that name as it was, no partial file behind, and one line on
// standard error saying why (naming the file, not the address).
bool convert_page(PageEngines& engines, const std::string& url,
                  const std::filesystem::path& output_dir, const std::string& file_name,
                  const std::string& title);
// The same, keeping in `kept` the page as captured for the formats beyond the PDF (empty when
// none was asked for), for a book made of several pages afterwards. `may_be_local`: whether the
// page may be a local one, as an address the user typed may (PageEngine::render).
bool convert_page(PageEngines& engines, const std::string& url,
                  const std::filesystem::path& output_dir, const std::string& file_name,
                  const std::string& title, CapturedPage* kept,
                  MayBeLocal may_be_local = MayBeLocal::yes);
// The same with engines of its own, for one attempt: a browser it starts dies with it.
bool convert_page(const EngineSetup& settings, const std::string& url,
                  const std::filesystem::path& output_dir, const std::string& file_name,
                  const std::string& title);

// Kills every child program still running (the engines, pandoc), with everything it started;
// each attempt then fails.
void kill_running_children() noexcept;

// The end of the program, which does not unwind the attempts still going (a signal, the window
// closed): kills every engine, removes what the unfinished attempts left in `output_dir` and
// the temporary files and folders (the style files, the browsers' profiles; from now on none
// is made). Waits only while a browser it killed may still write into its profile, and then
// at most about a second; an attempt that wants a new profile or style file meanwhile waits
// for it, and the process is to end as soon as it returns. Never fails.
void end_of_program(const std::filesystem::path& output_dir) noexcept;

// How one run of the converter went.
struct ConverterRun {
  bool whole_pdf = false;  // it ended on its own in time, and the output is a whole PDF on disk
  std::string failure;     // otherwise why not, in a few words that never hold the address
};

// Runs the converter's `command` line (converter_command) once, writing into `output`, waits
// at most `time_limit` with its memory and processor time within `limits`, and judges the file
// it wrote as an attempt judges it; a whole PDF is synced to the disk. For measuring the
// converter alone; the saver's attempts go through WkhtmltopdfEngine.
ConverterRun run_converter(const std::vector<std::string>& command,
                           const std::filesystem::path& output, std::chrono::seconds time_limit,
                           const ResourceLimits& limits = {});

}  // namespace varrowen
