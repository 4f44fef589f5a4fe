#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace varrowen {

// Where a saved PDF came from, kept in its document information so that the file says it
// wherever it is copied: Title, Subject (the address: the field that pdfinfo and the common
// readers' document properties show), Creator, CreationDate and ModDate, and Author where the
// page names one.
struct PdfProvenance {
  std::string title;    // as the pane shows it, never shortened like the file name
  std::string address;  // the page's address exactly as the saver was given it
  std::chrono::system_clock::time_point saved_at;
  std::optional<std::string> author;
};

// "Varrowen 1.0": the program and its version, the Creator of every PDF it writes.
std::string pdf_creator();

// `when` in the PDF date form in local time, e.g. "D:20260315093000+08'00'".
std::string pdf_date(std::chrono::system_clock::time_point when);

// Writes the PDF `input` to `output` with the document information of `provenance` set and
// everything else as it was (streams copied untouched; the Producer, the engine, stays): as
// the input's bytes followed by an update holding the information, where the input takes one,
// and otherwise written anew.
// `output` is written whole but not synced. Throws std::runtime_error saying what failed.
void write_provenance(const std::filesystem::path& input, const std::filesystem::path& output,
                      const PdfProvenance& provenance);

// What a saved PDF says of itself: its Title and Subject as UTF-8.
struct RecordedSource {
  std::string title;
  std::string address;
};

// The document information of the PDF `file`, or nothing when it is not a PDF that reads
// cleanly or has no Subject. Reads the cross-reference data and the information dictionary
// only, never the pages; a damaged file is not reconstructed (that would read all of it).
std::optional<RecordedSource> read_recorded_source(const std::filesystem::path& file);

}  // namespace varrowen
