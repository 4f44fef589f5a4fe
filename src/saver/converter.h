#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ConverterSettings {
  // Looked in first for the converter, then the PATH.
  std::filesystem::path search_dir = ".";
  // The converter has no time-out of its own and can hang on a page: past this it is killed.
  std::chrono::seconds time_limit{300};
};

// The converter's executable as it stands now (looked up afresh at every call).
std::optional<std::filesystem::path> find_converter(const std::filesystem::path& search_dir);

// The converter's command line for rendering `url` into `output`: media (a page's images and
// style sheets) that fail are tolerated, a page that fails to load itself is not.
std::vector<std::string> converter_command(const std::filesystem::path& converter,
                                           const std::string& url,
                                           const std::filesystem::path& output);

// One attempt at rendering the page at `url` (an absolute http or https address) into
// output_dir / file_name. Succeeds when the converter ended on its own within the time
// limit and wrote a PDF; only then does the file stand under file_name. A failed attempt
// leaves an earlier file of that name untouched and no partial file behind.
bool convert_page(const ConverterSettings& settings, const std::string& url,
                  const std::filesystem::path& output_dir, const std::string& file_name);

// Kills every converter still running; for the moment the program ends.
void kill_running_converters();

// Removes the files that this process's unfinished attempts left in `output_dir`; for the
// moment the program ends, after kill_running_converters(). Never fails.
void remove_unfinished_outputs(const std::filesystem::path& output_dir);
