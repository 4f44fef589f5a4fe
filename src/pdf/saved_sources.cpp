#include "pdf/saved_sources.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/ascii.h"
#include "core/web_address.h"
#include "pdf/provenance.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

bool is_saved_pdf_name(const std::string& name) {
  // Unfinished files of a run (".varrowen-…") and other hidden files are not saved pages.
  return !name.starts_with('.') && name.size() > 4 &&
         ascii_lower(std::string_view(name).substr(name.size() - 4)) == ".pdf";
}

}  // namespace

std::map<std::string, SavedSource> read_saved_sources(const fs::path& output_dir,
                                                      const SavedSourceLimits& limits) {
  std::vector<fs::path> candidates;
  std::error_code error;
  for (fs::directory_iterator it(output_dir, error), end; !error && it != end;
       it.increment(error)) {
    if (!is_saved_pdf_name(it->path().filename().string())) continue;
    // Not followed: a link may lead to a device or a pipe that never ends.
    std::error_code ignored;
    if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
    if (it->file_size(ignored) > limits.max_file_bytes || ignored) continue;
    candidates.push_back(it->path());
    if (candidates.size() >= limits.max_files) break;
  }
  std::sort(candidates.begin(), candidates.end());

  std::map<std::string, SavedSource> saved;
  for (const fs::path& file : candidates) {
    std::optional<RecordedSource> source = read_recorded_source(file);
    if (!source || !is_web_address(source->address)) continue;
    saved.try_emplace(std::move(source->address), SavedSource{file, std::move(source->title)});
  }
  return saved;
}

}  // namespace varrowen
