#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varrowen {

// Looking at processes from a test: whether one is still there, and the pids that stand-in
// programs write down.

// Whether `pid` names a process, a zombie included (one not yet reaped).
bool process_exists(pid_t pid);

// Makes this process the reaper of orphaned descendants, so that a test can wait for them.
void adopt_orphans();

// Whether the child (or adopted orphan) `pid` ends within `limit`, a bound against hanging; one
// still running then is killed.
bool ends_within(pid_t pid, std::chrono::milliseconds limit);

// The running children of this process, by its own threads or any other.
std::vector<pid_t> children_of_this_process();

// `root` and its descendants, as they stand now (root first).
std::vector<pid_t> process_tree_of(pid_t root);

// What follows `flag` ("--user-data-dir=") in the first argument of `pid` that starts with it;
// nothing when it is gone or has none.
std::optional<std::string> flag_value_of(pid_t pid, std::string_view flag);

// The private profile folder a browser `pid` was started with (its --user-data-dir); nothing
// when it is gone or has none.
std::optional<std::filesystem::path> browser_profile_of(pid_t pid);

// The pids written to `file`, separated by white space.
std::vector<pid_t> read_pids(const std::filesystem::path& file);

// Waits until `file` exists and is not empty; false when `limit` passed first.
bool wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds limit);

}  // namespace varrowen
