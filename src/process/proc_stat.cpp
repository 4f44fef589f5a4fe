/*
 * Reads small /proc files into memory the caller owns and turns a process's stat line into a
 * ProcStat. read_proc_stat names the file, read_proc_file fills its stack buffer, and
 * parse_proc_stat splits the view that comes back. Nothing is kept between calls, and a failure at
 * any step comes out as an empty optional.
 */
#include "process/proc_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "core/unique_fd.h"

namespace varrowen {

namespace {

// Signed in the kernel's format, never negative in practice.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  const auto value = proc_number<std::int64_t>(text);
  if (!value) return std::nullopt;
  // Clamped before the cast, which would turn -1 into 2^64 - 1.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, *value));
}

}  // namespace

// The view returned points into `buffer`, so it must not outlive it.
std::optional<std::string_view> read_proc_file(const std::string& path, std::span<char> buffer) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::size_t used = 0;
  // One read may give less than was asked for; only a return of 0 marks the end of the file.
  while (used < buffer.size()) {
    const ssize_t got = ::read(fd.get(), buffer.data() + used, buffer.size() - used);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  return std::string_view(buffer.data(), used);
}

std::optional<ProcStat> parse_proc_stat(std::string_view line) {
  const auto name_end = line.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  // For "7 (a) b) S 1 ..." this leaves " S 1 ...", so the first field split off is number 3.
  std::string_view rest = line.substr(name_end + 1);
  // Fields 3 (state) to 24 (rss).
  std::array<std::string_view, 22> fields;
  for (auto& field : fields) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \n");
    field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  // Takes the proc(5) number: field(14) is fields[11]. Below 3 or above 24 it would index outside
  // the array.
  const auto field = [&](int number) { return fields[static_cast<std::size_t>(number - 3)]; };
  const auto parent = proc_number<pid_t>(field(4));
  const auto group = proc_number<pid_t>(field(5));
  const auto user = proc_number<std::uint64_t>(field(14));
  const auto system = proc_number<std::uint64_t>(field(15));
  const auto children_user = parse_count(field(16));
  const auto children_system = parse_count(field(17));
  const auto resident = parse_count(field(24));
  if (field(3).size() != 1 || !parent || !group || !user || !system || !children_user ||
      !children_system || !resident)
    return std::nullopt;
  return ProcStat{field(3)[0], *parent, *group, *user + *system + *children_user + *children_system,
                  *resident};
}

std::optional<ProcStat> read_proc_stat(pid_t pid) {
  // Under a kilobyte in practice: a name of at most 64 bytes and 50-odd numbers.
  std::array<char, 1024> buffer;
  const auto text = read_proc_file("/proc/" + std::to_string(pid) + "/stat", buffer);
  if (!text) return std::nullopt;
  return parse_proc_stat(*text);
}

}  // namespace varrowen
