/*
 * Flushes files and folder entries to disk with fsync, on descriptors held by UniqueFd so that a
 * throw still closes them. Failures throw std::system_error, except after a rename, where the file
 * is already in place and a failed folder sync is only reported on stderr.
 */
#include "core/synced_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "core/descriptor_io.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// Reads errno, so call it directly after the step that failed.
[[noreturn]] void fail(const char* step, const fs::path& path) {
  throw std::system_error(errno, std::generic_category(), std::string(step) + " " + path.string());
}

}  // namespace

void write_synced(const fs::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) fail("open", path);
  // write_all returns its error, so this does not go through fail(), which reads errno.
  if (const auto error = write_all(fd.get(), bytes, Deadline::max()))
    throw std::system_error(error, "write " + path.string());
  if (fsync(fd.get()) != 0) fail("fsync", path);
  // release() gives up ownership first, so the destructor cannot close the descriptor again.
  if (::close(fd.release()) != 0) fail("close", path);
}

void sync_file(const fs::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) fail("open", path);
  if (fsync(fd.get()) != 0) fail("fsync", path);
}

UniqueFd open_folder(const fs::path& folder) {
  // A bare file name has an empty parent path, which open() would reject.
  const fs::path name = folder.empty() ? fs::path(".") : folder;
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) fail("open", name);
  return fd;
}

void sync_folder_after_rename(const UniqueFd& folder, const fs::path& path) noexcept {
  if (fsync(folder.get()) == 0) return;
  // Kept before the message is built, as later calls may change errno.
  const int error = errno;
  // The folder's path and not the name put in place, which may come from a web page: the line
  // goes to a terminal.
  try {
    std::fprintf(stderr,
                 "varrowen: a saved file is in place, but its folder %s was not synced: %s\n",
                 path.c_str(), std::generic_category().message(error).c_str());
  } catch (...) {
    std::fputs("varrowen: a saved file is in place, but its folder was not synced\n", stderr);
  }
}

void sync_folder(const fs::path& folder) {
  if (fsync(open_folder(folder).get()) != 0) fail("fsync", folder);
}

}  // namespace varrowen
