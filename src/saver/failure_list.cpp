#include "saver/failure_list.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/unique_fd.h"

namespace varrowen {

namespace {

// A line break inside a field would end the record's line early, and the rest of the title
// could pass for a record of its own.
std::string one_line(std::string field) {
  std::replace(field.begin(), field.end(), '\r', ' ');
  std::replace(field.begin(), field.end(), '\n', ' ');
  return field;
}

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::generic_category().message(error));
}

// Another run holds the list only while it writes one record: a lock still held after this
// long is not one of ours going on.
constexpr auto kLockLimit = std::chrono::seconds(10);

// Takes the exclusive lock on the list open at `fd`; false when another holds it still after
// kLockLimit. A file system that keeps no locks lets the record be written without one.
bool hold_alone(int fd) {
  const auto give_up_at = std::chrono::steady_clock::now() + kLockLimit;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (std::chrono::steady_clock::now() >= give_up_at) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

void FailureList::give_up(const std::string& title, const std::string& url) {
  const std::string record = one_line(title) + "：\r\n" + one_line(url) + "\r\n\r\n";
  std::lock_guard lock(mutex_);
  const UniqueFd out(::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!out) fail("cannot open the failure list " + file_.string(), errno);
  // Another run in the folder appends to the same list. Each run holds the list alone while it
  // writes its record (closing the descriptor lets it go), so that the size read here is where
  // the record starts, and a part taken back is the record's own.
  if (!hold_alone(out.get()))
    fail("cannot write the failure list " + file_.string() + ", which another run holds",
         EWOULDBLOCK);
  struct stat before {};
  if (fstat(out.get(), &before) != 0) fail("cannot open the failure list " + file_.string(), errno);
  // One write for the whole record; when the disk takes only part of it, the part is taken
  // back, so that the list never holds half a record.
  ssize_t written;
  while ((written = ::write(out.get(), record.data(), record.size())) == -1 && errno == EINTR) {
  }
  if (written != static_cast<ssize_t>(record.size())) {
    const int error = written == -1 ? errno : ENOSPC;
    if (written > 0 && ftruncate(out.get(), before.st_size) != 0)
      fail("cannot write the failure list " + file_.string() + ", and half a record is left in it",
           errno);
    fail("cannot write the failure list " + file_.string(), error);
  }
  ++err_sum_;
}

int FailureList::count() const {
  std::lock_guard lock(mutex_);
  return err_sum_;
}

std::vector<std::string> failure_list_addresses(std::string_view text) {
  std::vector<std::string> addresses;
  std::set<std::string_view> seen;
  std::vector<std::string_view> block;  // the lines since the last empty one
  auto end_block = [&] {
    // A record is its title ending in "：" and its address, then an empty line.
    if (block.size() == 2 && block[0].ends_with("：") && seen.insert(block[1]).second)
      addresses.emplace_back(block[1]);
    block.clear();
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) {
      end_block();
    } else if (block.size() < 3) {  // three lines already make it no record
      block.push_back(line);
    }
  }
  end_block();  // the last record of a list cut short before its empty line
  return addresses;
}

}  // namespace varrowen
