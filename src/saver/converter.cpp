#include "saver/converter.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "saver/child_process.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr std::string_view converter_name = "wkhtmltopdf.exe";
constexpr char path_separator = ';';
#else
constexpr std::string_view converter_name = "wkhtmltopdf";
constexpr char path_separator = ':';
#endif

bool is_executable_file(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && access(file.c_str(), X_OK) == 0;
}

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != prefix[i]) return false;
  }
  return true;
}

// The converter takes any argument starting with "-" for an option and knows no "--", so only
// an address that starts with its scheme can be handed to it.
bool is_web_address(std::string_view url) {
  std::string_view rest;
  if (starts_with_no_case(url, "http://")) {
    rest = url.substr(7);
  } else if (starts_with_no_case(url, "https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/') return false;  // no host
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// The file must land directly in the output folder, whatever the name holds.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool starts_as_pdf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[5] = {};
  return in.read(head, sizeof head) && std::string_view(head, sizeof head) == "%PDF-";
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

class RemoveOnExit {
 public:
  explicit RemoveOnExit(fs::path file) : file_(std::move(file)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() {
    if (armed_) {
      std::error_code ignored;
      fs::remove(file_, ignored);
    }
  }
  void disarm() { armed_ = false; }

 private:
  fs::path file_;
  bool armed_ = true;
};

// Whether the converter ended on its own in time and left a PDF in `output`.
bool run_converter(const fs::path& converter, const std::string& url, const fs::path& output,
                   std::chrono::seconds time_limit) {
  auto child = ChildProcess::spawn(converter_command(converter, url, output));
  const auto status = child.wait_for(time_limit);
  if (!status) return false;  // the destructor kills it
  // The exit status alone says little: it reports failure for pages that rendered fine, and
  // success for files it never wrote. A signal, though, may have cut the file short.
  return *status >= 0 && starts_as_pdf(output);
}

}  // namespace

std::vector<std::string> converter_command(const fs::path& converter, const std::string& url,
                                           const fs::path& output) {
  return {converter.string(), "--quiet", "--load-media-error-handling",
          "ignore",           url,       output.string()};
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

bool convert_page(const ConverterSettings& settings, const std::string& url,
                  const fs::path& output_dir, const std::string& file_name) {
  if (!is_web_address(url) || !is_plain_file_name(file_name)) return false;
  try {
    const auto converter = find_converter(settings.search_dir);
    if (!converter) return false;
    const fs::path temporary = temporary_name(output_dir);
    RemoveOnExit cleanup(temporary);
    if (!run_converter(*converter, url, temporary, settings.time_limit)) return false;
    fs::rename(temporary, output_dir / file_name);
    cleanup.disarm();
    return true;
  } catch (...) {
    return false;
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
