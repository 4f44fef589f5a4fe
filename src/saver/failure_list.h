#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace varrowen {

// The pages given up in this run: the count (err_sum) and the failure list file, kept in
// step under one lock for all workers.
class FailureList {
 public:
  explicit FailureList(std::filesystem::path file) : file_(std::move(file)) {}

  // Appends "title：\r\nurl\r\n\r\n" and counts the page; a line break inside the title or
  // address is written as a space. The record is written whole or not at all: throws
  // std::runtime_error when it cannot be written, and the count then stays.
  void give_up(const std::string& title, const std::string& url);
  int count() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  int err_sum_ = 0;
};

// The addresses of the records in the text of a failure list, in order, each once. A block
// that is not a record (edited by hand) is passed over.
std::vector<std::string> failure_list_addresses(std::string_view text);

}  // namespace varrowen
