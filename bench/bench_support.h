#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/loopback_app.h"

namespace varrowen {

// Shared pieces of the benchmark programs: timing, the converter run by itself, and the
// shared state wired to a loopback server the way start-up would wire it to the real sites.
namespace bench {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start);

struct Figures {
  double median = 0;
  double mean = 0;
  double sum = 0;
};
Figures figures_of(std::vector<double> samples);

// A blog article of a modest size: a Chinese title with the blog suffix and `paragraphs`
// paragraphs of mixed Chinese and Latin text.
std::string article_page(const std::string& title, int paragraphs = 12);

// The converter the program would use when nothing stands beside it (the one on the PATH).
std::filesystem::path converter_on_path();

// Runs the converter on `url` into `output` with the arguments the saver gives it for `pdf`
// and the style sheet file `style_sheet`, judged as the saver judges it (run_converter), and
// waits for it. Returns whether it left a whole PDF.
bool run_converter_alone(const std::filesystem::path& converter, const PdfSettings& pdf,
                         const std::filesystem::path& style_sheet, const std::string& url,
                         const std::filesystem::path& output);

enum class Search { site_only, site_and_custom };

// The tests' loopback set-up with the search services' addresses pointing at the server, the
// real converter (its search folder is empty, so the PATH decides) and the program's default
// pause and converter time limit.
struct Setup : LoopbackApp {
  explicit Setup(Search search = Search::site_only);

  // Serves article_page(title, paragraphs) at `path` and returns its address.
  std::string serve_article(const std::string& path, const std::string& title, int paragraphs = 12);

  // Serves the blog article fixture of `fixtures` (tests/fixtures/pdf) with its picture under
  // /pdf/ and returns the article's address.
  std::string serve_article_fixture(const std::filesystem::path& fixtures);
};

// Sends standard output to /dev/null while it lives, so that the echo lines of the commands
// (still written, as they cost) do not bury the figures.
class QuietStdout {
 public:
  QuietStdout();
  ~QuietStdout();
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

// How often `needle` occurs in `text`, e.g. success lines in a pane.
int count_of(const std::string& text, const std::string& needle);

// A whole process run to its end: wall time, the processor time of it and its children, the
// largest resident set among them, and its exit status (-1: it did not exit).
struct ProcessRun {
  double wall = 0;
  double cpu = 0;
  double largest_mib = 0;
  int status = -1;
};

// Runs argv in `cwd` with its standard streams on /dev/null and waits. Unlike the wall-clock
// time, the processor time hardly depends on how busy the machine is.
ProcessRun run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

// Machine load over the last minute, to read next to the figures.
std::string load_average();

}  // namespace bench

}  // namespace varrowen
