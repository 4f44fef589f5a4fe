#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace varrowen {

// One saved PDF that goes into a book, with the title its bookmark shows.
struct BookArticle {
  std::filesystem::path file;
  std::string title;
};

// Writes one PDF, output_dir / file_name, holding the pages of every article in order. Each
// article's first page carries a top-level bookmark with its title, and the article's own
// bookmarks are nested beneath it (to a bounded depth and number). The book's document
// information names `title`, the program and the time. The file is whole or absent: written
// under a temporary name, synced and renamed. Throws std::runtime_error saying what failed
// (an article that cannot be read among it); an earlier file of that name then stays as it
// was. Returns the number of pages.
std::size_t write_book(const std::vector<BookArticle>& articles,
                       const std::filesystem::path& output_dir, const std::string& file_name,
                       const std::string& title, std::chrono::system_clock::time_point made_at);

}  // namespace varrowen
