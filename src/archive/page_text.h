#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace varrowen {

// The text a saved file holds, as words for the index: what a reader reads, not the markup
// around it. Each is at most `max_bytes` (cut at a character's start).
inline constexpr std::size_t kMaxIndexedTextBytes = 4 * 1024 * 1024;

// A Markdown file's text: without its front matter, image and link addresses, fences and the
// signs of emphasis and headings.
std::string markdown_text(std::string_view markdown, std::size_t max_bytes = kMaxIndexedTextBytes);

// An HTML document's text: its body's text nodes, without scripts, styles and templates.
std::string html_text(std::string_view html, std::size_t max_bytes = kMaxIndexedTextBytes);

// What a PDF says of itself and its text, page after page, through poppler (at most the first
// kMaxPdfPages pages), from one read of the file. Empty when it is not a PDF poppler can read.
inline constexpr int kMaxPdfPages = 2000;
struct PdfContents {
  std::string title;         // its document information's Title
  std::string subject;       // its Subject: the address a saved PDF records
  std::int64_t created = 0;  // its CreationDate, seconds since the epoch (0: none)
  std::string text;
};
PdfContents read_pdf(const std::filesystem::path& file,
                     std::size_t max_bytes = kMaxIndexedTextBytes);

}  // namespace varrowen
