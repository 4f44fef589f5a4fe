#include "saver/converter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/part_file.h"
#include "core/save_steps.h"
#include "core/scope_exit.h"
#include "core/source_note.h"
#include "core/synced_file.h"
#include "core/temporary_items.h"
#include "core/unfinished_output.h"
#include "core/unique_fd.h"
#include "core/web_address.h"
#include "engine/source_line.h"
#include "engine/wkhtmltopdf_engine.h"
#include "pdf/provenance.h"
#include "pdf/whole_pdf.h"
#include "process/child_registry.h"
#include "saver/attempt_report.h"
#include "saver/page_formats.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// The file must land directly in the output folder, whatever the name holds, and a name the
// file system refuses (over NAME_MAX bytes) is known before the converter runs.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The line of a failed attempt, said on standard error as the verbosity asks. The address is
// left out: its query may carry an access token.
bool failed(const std::string& file_name, const std::string& cause) noexcept {
  try {
    report_failed_attempt("converter: saving \"" + file_name + "\" failed: " + cause);
  } catch (...) {
    std::fputs("converter: an attempt failed, and there was no memory to say why\n", stderr);
  }
  return false;
}

// Judges what the engine wrote into `temporary` (none when empty: no PDF was asked for):
// nothing when it is a whole PDF, why not otherwise. The file is not synced: it is only read,
// into the copy that is (PartFile).
std::optional<std::string> judge(const fs::path& temporary, const RenderOutcome& run) {
  if (!run.finished) return run.detail;
  if (temporary.empty()) return std::nullopt;
  const std::string how = run.detail.empty() ? "" : " (" + run.detail + ")";
  const UniqueFd file(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return "the engine wrote no file" + how;
  if (!is_whole_pdf(file.get())) return "the engine wrote no whole PDF" + how;
  return std::nullopt;
}

}  // namespace

bool convert_page(PageEngines& engines, const std::string& url, const fs::path& output_dir,
                  const std::string& file_name, const std::string& title) {
  return convert_page(engines, url, output_dir, file_name, title, nullptr);
}

bool convert_page(PageEngines& engines, const std::string& url, const fs::path& output_dir,
                  const std::string& file_name, const std::string& title, CapturedPage* kept,
                  MayBeLocal may_be_local) {
  try {
    // wkhtmltopdf takes any argument starting with "-" for an option and knows no "--", and a
    // browser must go to web pages only: no other address is handed to an engine.
    if (!is_web_address(url)) return failed(file_name, "not an http or https address");
    if (!is_plain_file_name(file_name)) return failed(file_name, "not a plain file name");
    std::string missing;
    PageEngine* engine = engines.choose(missing);
    if (engine == nullptr) return failed(file_name, missing);
    // The engine writes to an ASCII name of our own (it may mangle other names, and a run that
    // is killed leaves a partial file).
    const fs::path temporary = unfinished_file_path(output_dir, ".pdf.part");
    // The engine's own file is only read, never kept: the PDF that takes the final name is the
    // copy with the document information.
    const ScopeExit cleanup([&temporary]() noexcept {
      std::error_code ignored;
      fs::remove(temporary, ignored);
    });
    const auto saved_at = std::chrono::system_clock::now();
    const PdfSettings& pdf = engines.settings().pdf;
    const std::string source_line =
        pdf.source_line ? source_line_script(url, saving_date(saved_at)) : std::string();
    // The other formats are made from the same load as the PDF; a page wanted in them alone
    // is not printed.
    CapturedPage captured;
    CapturedPage* capture = wants_captured_page(engines.settings()) ? &captured : nullptr;
    const fs::path printed =
        engines.settings().formats.pdf || capture == nullptr ? temporary : fs::path();
    const RenderOutcome run =
        engine->render(url, may_be_local, printed, engines.settings().engine.time_limit,
                       source_line, capture, &captured.metadata);
    if (const auto why = judge(printed, run)) return failed(file_name, *why);
    save_step_done("judge");
    if (capture != nullptr) {
      if (captured.html.empty()) return failed(file_name, "the engine gave no copy of the page");
      // The same title, address and time as the PDF's document information.
      captured.title = title;
      captured.url = url;
      captured.saved = saved_at;
      const std::string stem = fs::path(file_name).stem().string();
      if (const auto why = write_page_formats(captured, engines.settings(), output_dir, stem))
        return failed(file_name, *why);
      save_step_done("formats");
    }
    if (engines.settings().formats.pdf) {
      PartFile stamped(output_dir / file_name);
      write_provenance(temporary, stamped.path(), {title, url, saved_at, captured.metadata.author});
      save_step_done("document information");
      stamped.commit();
      save_step_done("sync and commit");
    }
    if (kept != nullptr && capture != nullptr) *kept = std::move(captured);
    return true;
  } catch (const std::exception& error) {
    return failed(file_name, error.what());
  } catch (...) {
    return failed(file_name, "unknown error");
  }
}

bool convert_page(const EngineSetup& settings, const std::string& url, const fs::path& output_dir,
                  const std::string& file_name, const std::string& title) {
  PageEngines engines(settings, {});
  return convert_page(engines, url, output_dir, file_name, title);
}

void kill_running_children() noexcept {
  kill_all_child_processes();
}

void end_of_program(const fs::path& output_dir) noexcept {
  kill_running_children();
  remove_unfinished_files(output_dir);
  // A browser killed a moment ago may still write a last file into its profile: the profiles
  // are looked at again until what was killed has ended. Last, since an abandoned attempt that
  // wants a new profile or style file meanwhile waits, and the program ends before it goes on.
  temporary_items().remove_all({.writers_ended = every_child_process_ended});
}

ConverterRun run_converter(const std::vector<std::string>& command, const fs::path& output,
                           std::chrono::seconds time_limit, const ResourceLimits& limits) {
  const RenderOutcome run = WkhtmltopdfEngine::run(command, time_limit, limits);
  if (const auto why = judge(output, run)) return {false, *why};
  try {
    sync_file(output);
  } catch (const std::system_error&) {
    return {false, "fsync failed"};
  }
  return {true, {}};
}

}  // namespace varrowen
