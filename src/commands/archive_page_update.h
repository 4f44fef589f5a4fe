#pragma once

#include <filesystem>
#include <string>

#include "archive/archive_index.h"

namespace varrowen {

// Makes the archive page of `output_dir` anew from its index: the pages whose files are still
// there, newest first, with links to those files. Called once at the end of each run that
// saved a page (a run that saved none leaves it as it was), and by `index`. Never throws, and
// writes nothing to the pane: a page that cannot be made (a file of its name that is no
// archive page, a disk that fails, an index that cannot be had) is said through `notice` in
// one line, and the run's outcome is what it was.
void update_archive_page(const std::filesystem::path& output_dir, const IndexNotice& notice);

// How the commands say what the archive and its page could not do: one line on standard error.
void say_on_standard_error(const std::string& line);

}  // namespace varrowen
