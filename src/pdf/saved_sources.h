#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace varrowen {

// A PDF in the output folder that records the address it was saved from.
struct SavedSource {
  std::filesystem::path file;
  std::string title;  // its document Title
};

// How much of the output folder is read at most: the PDFs are the record of what is saved,
// and a folder the user filled with other things must not hold up a batch.
struct SavedSourceLimits {
  std::size_t max_files = 20000;                 // PDFs opened
  std::uintmax_t max_file_bytes = 512ull << 20;  // larger files are passed over
};

// The addresses recorded in the document information (Subject) of the PDFs directly in
// `output_dir`, each with its file. Only plain files named "*.pdf" (not links, not the
// program's unfinished files) are read; one that is not a readable PDF or records no web
// address is passed over. Where two files record one address, the first in name order stays.
// Never fails: a folder that cannot be read gives what was read so far.
std::map<std::string, SavedSource> read_saved_sources(const std::filesystem::path& output_dir,
                                                      const SavedSourceLimits& limits = {});

}  // namespace varrowen
