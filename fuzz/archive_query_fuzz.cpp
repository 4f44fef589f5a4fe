// A query of `find`, whatever it holds, is refused with a reason or run: never an engine
// error. Each word the word breaking gives lies within the text, in order, and is not empty;
// the query is then run against a small index of two pages.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "archive/archive_find.h"
#include "archive/word_breaking.h"
#include "fuzz_check.h"

namespace varrowen {

namespace {

ArchiveIndex& small_index() {
  static const std::filesystem::path folder = [] {
    const auto made = std::filesystem::temp_directory_path() /
                      ("varrowen-query-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  static ArchiveIndex index(folder, nullptr);
  static const bool filled = [] {
    index.put({"a",
               "鲁迅的青年时代 Linux",
               "https://blog.csdn.net/a",
               "blog.csdn.net",
               "2026-03-15T09:30:00+08:00",
               {"a.md"},
               "鲁迅的青年时代在日本。C++ 模板 nginx"});
    index.put({"b",
               "Quick brown fox",
               "https://www.example.com/b",
               "www.example.com",
               "2025-01-01T00:00:00+00:00",
               {"b.md"},
               "The quick brown fox \"jumps\" NEAR AND OR"});
    return true;
  }();
  (void)filled;
  return index;
}

}  // namespace

}  // namespace varrowen

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const Breaking breaking : {Breaking::page, Breaking::query}) {
    std::size_t last_start = 0;
    break_words(text, breaking, [&](const BrokenWord& word) {
      FUZZ_CHECK(!word.word.empty());
      FUZZ_CHECK(word.start < word.end && word.end <= text.size());
      FUZZ_CHECK(word.start >= last_start);
      last_start = word.start;
      return true;
    });
  }
  const auto parsed = parse_archive_query(text);
  if (const auto* query = std::get_if<ArchiveQuery>(&parsed)) {
    bool engine_error = false;
    try {
      (void)find_pages(small_index(), *query, 10);
    } catch (const IndexError& error) {
      std::fprintf(stderr, "%s\n", error.what());
      engine_error = true;
    }
    FUZZ_CHECK(!engine_error);
  }
  return 0;
}
