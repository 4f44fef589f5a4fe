#include "saver/converter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/web_address.h"
#include "saver/attempt_report.h"
#include "saver/bounded_wait.h"
#include "saver/child_process.h"
#include "saver/converter_style.h"
#include "saver/part_file.h"
#include "saver/pdf_provenance.h"
#include "saver/pdf_style.h"
#include "saver/source_line.h"
#include "saver/unique_fd.h"
#include "saver/whole_pdf.h"

namespace fs = std::filesystem;

namespace {

// Debian's package names the executable without ".exe".
constexpr std::string_view converter_name = "wkhtmltopdf";
constexpr char path_separator = ':';

bool is_executable_file(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && access(file.c_str(), X_OK) == 0;
}

// The file must land directly in the output folder, whatever the name holds, and a name the
// file system refuses (over NAME_MAX bytes) is known before the converter runs.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The converter writes to an ASCII name of our own (it may mangle other names, and a run that
// is killed leaves a partial file) that is renamed only once the attempt has succeeded.
constexpr std::string_view temporary_suffix = ".pdf.part";

std::string temporary_prefix() {
  return ".varrowen-" + std::to_string(getpid()) + "-";
}

fs::path temporary_name(const fs::path& output_dir) {
  static std::atomic<unsigned long long> counter{0};
  return fs::absolute(output_dir) / (temporary_prefix() + std::to_string(counter.fetch_add(1)) +
                                     std::string(temporary_suffix));
}

// The converter's own file is only read, never kept: the PDF that takes the final name is the
// copy with the document information (PartFile).
class RemoveOnExit {
 public:
  explicit RemoveOnExit(fs::path file) : file_(std::move(file)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() {
    std::error_code ignored;
    fs::remove(file_, ignored);
  }

 private:
  fs::path file_;
};

void sync_or_throw(int fd, const fs::path& what) {
  if (fsync(fd) != 0)
    throw std::system_error(errno, std::generic_category(), "fsync " + what.string());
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

}  // namespace

std::vector<std::string> converter_command(const fs::path& converter, const PdfSettings& pdf,
                                           const fs::path& style_sheet, const std::string& url,
                                           const fs::path& output, const std::string& source_line) {
  std::vector<std::string> command = {converter.string(), "--quiet", "--load-media-error-handling",
                                      "ignore", "--page-size", pdf.page_size,
                                      // In CSS pixels: the converter prints 18 px at 10.4 pt.
                                      "--minimum-font-size", "18"};
  if (!style_sheet.empty()) {
    command.insert(command.end(), {"--user-style-sheet", style_sheet.string()});
  }
  if (pdf.clean) command.insert(command.end(), {"--run-script", std::string(kPdfCleanScript)});
  // Scripts run in the order given: the source line goes where the clean-up left the body.
  if (!source_line.empty()) command.insert(command.end(), {"--run-script", source_line});
  command.insert(command.end(), {url, output.string()});
  return command;
}

std::optional<fs::path> find_converter(const fs::path& search_dir) {
  const fs::path beside = search_dir / converter_name;
  if (is_executable_file(beside)) {
    // Absolute, so that the path stays right should the working directory change.
    std::error_code error;
    const fs::path absolute = fs::absolute(beside, error);
    return error ? beside : absolute;
  }

  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view dirs(path);
  while (true) {
    const auto end = dirs.find(path_separator);
    const auto dir = dirs.substr(0, end);
    // An empty entry would mean the working directory; search_dir already stands for that.
    if (!dir.empty()) {
      fs::path candidate = fs::path(dir) / converter_name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (end == std::string_view::npos) break;
    dirs.remove_prefix(end + 1);
  }
  return std::nullopt;
}

ConverterRun run_converter(const std::vector<std::string>& command, const fs::path& output,
                           std::chrono::seconds time_limit, const ResourceLimits& limits) {
  auto child = ChildProcess::spawn(command);
  // Memory and processor time are watched besides the time (bounded_wait.h).
  const BoundedWait waited = wait_within_bounds(child, time_limit, limits);
  if (!waited.status) return {false, waited.bound};
  const auto& status = waited.status;
  // The exit status alone says little: it reports failure for pages that rendered fine, and
  // success for files it never wrote or wrote only in part (a full disk).
  const std::string ended = *status >= 0 ? "exit status " + std::to_string(*status)
                                         : "killed by signal " + std::to_string(-*status);
  if (*status < 0) return {false, "the converter was " + ended};
  const UniqueFd file(::open(output.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return {false, "the converter wrote no file (" + ended + ")"};
  if (!is_whole_pdf(file.get())) return {false, "the converter wrote no whole PDF (" + ended + ")"};
  sync_or_throw(file.get(), output);
  return {true, {}};
}

bool convert_page(const ConverterSettings& settings, const std::string& url,
                  const fs::path& output_dir, const std::string& file_name,
                  const std::string& title) {
  try {
    // The converter takes any argument starting with "-" for an option and knows no "--", so
    // only an address that starts with its scheme can be handed to it.
    if (!is_web_address(url)) return failed(file_name, "not an http or https address");
    if (!is_plain_file_name(file_name)) return failed(file_name, "not a plain file name");
    const auto converter = find_converter(settings.search_dir);
    if (!converter) return failed(file_name, std::string(converter_name) + " not found");
    const fs::path temporary = temporary_name(output_dir);
    RemoveOnExit cleanup(temporary);
    const ConverterStyleFile style(settings.pdf.style_sheet);  // outlives the child
    const auto saved_at = std::chrono::system_clock::now();
    const std::string source_line =
        settings.pdf.source_line ? source_line_script(url, saving_date(saved_at)) : std::string();
    const ConverterRun run = run_converter(
        converter_command(*converter, settings.pdf, style.path(), url, temporary, source_line),
        temporary, settings.pdf.time_limit, resource_limits(settings.pdf));
    if (!run.whole_pdf) return failed(file_name, run.failure);
    PartFile stamped(output_dir, "info");
    write_provenance(temporary, stamped.path(), {title, url, saved_at});
    stamped.commit(output_dir / file_name);
    return true;
  } catch (const std::exception& error) {
    return failed(file_name, error.what());
  } catch (...) {
    return failed(file_name, "unknown error");
  }
}

void kill_running_converters() {
  kill_all_child_processes();
}

void remove_unfinished_outputs(const fs::path& output_dir) {
  const std::string prefix = temporary_prefix();
  std::error_code error;
  for (fs::directory_iterator it(output_dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(temporary_suffix)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}
