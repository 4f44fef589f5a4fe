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
#include "saver/authority_pins.h"
#include "saver/browser_profile.h"
#include "saver/child_process.h"
#include "saver/chromium_engine.h"
#include "saver/part_file.h"
#include "saver/pdf_provenance.h"
#include "saver/source_line.h"
#include "saver/unique_fd.h"
#include "saver/whole_pdf.h"
#include "saver/wkhtmltopdf_engine.h"

namespace fs = std::filesystem;

namespace {

// Debian's package names the executable without ".exe".
constexpr std::string_view converter_name = "wkhtmltopdf";
// Debian's name and Ubuntu's.
constexpr std::string_view browser_names[] = {"chromium", "chromium-browser"};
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

std::optional<fs::path> find_program(const fs::path& search_dir, std::string_view name) {
  const fs::path beside = search_dir / name;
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
      fs::path candidate = fs::path(dir) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (end == std::string_view::npos) break;
    dirs.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// Judges what the engine wrote into `temporary` and syncs a whole PDF to the disk; gives why
// not otherwise.
std::optional<std::string> judge(const fs::path& temporary, const RenderOutcome& run) {
  if (!run.finished) return run.detail;
  const std::string how = run.detail.empty() ? "" : " (" + run.detail + ")";
  const UniqueFd file(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return "the engine wrote no file" + how;
  if (!is_whole_pdf(file.get())) return "the engine wrote no whole PDF" + how;
  sync_or_throw(file.get(), temporary);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_converter(const fs::path& search_dir) {
  return find_program(search_dir, converter_name);
}

std::optional<fs::path> find_browser(const fs::path& search_dir) {
  for (const std::string_view name : browser_names)
    if (auto found = find_program(search_dir, name)) return found;
  return std::nullopt;
}

PageEngines::PageEngines(const ConverterSettings& settings,
                         const std::string& extra_authorities_pem)
    : settings_(settings), trusted_spki_(spki_sha256_base64(extra_authorities_pem)) {}

PageEngines::~PageEngines() = default;

PageEngine* PageEngines::choose(std::string& missing) {
  const PdfEngine wanted = settings_.pdf.engine;
  if (wanted != PdfEngine::chromium) {
    if (const auto converter = find_converter(settings_.search_dir)) {
      wkhtmltopdf_ = std::make_unique<WkhtmltopdfEngine>(*converter, settings_.pdf);
      return wkhtmltopdf_.get();
    }
    if (wanted == PdfEngine::wkhtmltopdf) {
      missing = std::string(converter_name) + " not found";
      return nullptr;
    }
  }
  const auto browser = find_browser(settings_.search_dir);
  if (!browser) {
    missing = wanted == PdfEngine::chromium ? "chromium not found"
                                            : "neither wkhtmltopdf nor chromium found";
    return nullptr;
  }
  // A browser found elsewhere than the running one's takes its place.
  if (!chromium_ || chromium_->options().executable != *browser) {
    chromium_.reset();
    BrowserOptions options;
    options.executable = *browser;
    options.trusted_spki = trusted_spki_;
    options.extra_flags = settings_.browser_flags;
    chromium_ =
        std::make_unique<ChromiumEngine>(std::move(options), settings_.pdf, settings_.resolve_name);
  }
  return chromium_.get();
}

pid_t PageEngines::browser_pid() const {
  return chromium_ ? chromium_->browser_pid() : -1;
}

bool convert_page(PageEngines& engines, const std::string& url, const fs::path& output_dir,
                  const std::string& file_name, const std::string& title) {
  try {
    // wkhtmltopdf takes any argument starting with "-" for an option and knows no "--", and a
    // browser must go to web pages only: no other address is handed to an engine.
    if (!is_web_address(url)) return failed(file_name, "not an http or https address");
    if (!is_plain_file_name(file_name)) return failed(file_name, "not a plain file name");
    std::string missing;
    PageEngine* engine = engines.choose(missing);
    if (engine == nullptr) return failed(file_name, missing);
    const fs::path temporary = temporary_name(output_dir);
    RemoveOnExit cleanup(temporary);
    const auto saved_at = std::chrono::system_clock::now();
    const PdfSettings& pdf = engines.settings().pdf;
    const std::string source_line =
        pdf.source_line ? source_line_script(url, saving_date(saved_at)) : std::string();
    const RenderOutcome run = engine->render(url, temporary, pdf.time_limit, source_line);
    if (const auto why = judge(temporary, run)) return failed(file_name, *why);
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

bool convert_page(const ConverterSettings& settings, const std::string& url,
                  const fs::path& output_dir, const std::string& file_name,
                  const std::string& title) {
  PageEngines engines(settings, {});
  return convert_page(engines, url, output_dir, file_name, title);
}

void kill_running_converters() {
  kill_all_child_processes();
  remove_browser_profiles();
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
