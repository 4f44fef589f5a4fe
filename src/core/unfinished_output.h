#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varrowen {

// What this process writes into the output folder before it is whole has a name of one rule:
// ".varrowen-<pid>-" and then the writer's own part. Hidden, so that nothing takes it for a
// saved page; the process's id, so that the end of the program removes only its own.

// A new name in `folder` (one counter for every writer of the process), ending in `suffix`:
// what the file holds and that it is unfinished, e.g. ".md.part".
std::filesystem::path unfinished_file_path(const std::filesystem::path& folder,
                                           std::string_view suffix);

// A name pattern for a folder (mkdtemp's "XXXXXX" last), for TemporaryItems::make_folder_in.
std::string unfinished_folder_pattern();

// Whether `name` (a file name, no folder) is one of this process's unfinished outputs.
bool is_unfinished_output(std::string_view name);

// Removes the files of `folder` that are this process's unfinished outputs, at the end of the
// program, when the writers are not unwound. Folders are left to the temporary items, whose
// registry made them. Never fails.
void remove_unfinished_files(const std::filesystem::path& folder) noexcept;

}  // namespace varrowen
