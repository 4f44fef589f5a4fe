/*
 * Decides whether the Markdown and HTML files beside a saved PDF already record a given address.
 * The PDF's path supplies the stem, and each format asked for is checked by reading the head of
 * its file and searching for the address, written as that format quotes it.
 */
#include "commands/saved_formats.h"

#include <fstream>

#include "formats/front_matter.h"
#include "web/article_document.h"

namespace varrowen {

namespace {

// Where the address stands: the front matter, or the HTML's head. Its start is all that is read
// of a file of any size.
constexpr std::streamsize kHeadBytes = 64 * 1024;

std::string file_head(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(static_cast<std::size_t>(kHeadBytes), '\0');
  in.read(head.data(), kHeadBytes);
  // A file that cannot be opened gives a count of 0, so its head is empty and both checks answer
  // no.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

bool markdown_holds(const std::filesystem::path& file, const std::string& url) {
  const std::string head = file_head(file);
  if (!head.starts_with("---\n")) return false;
  // Starting at 3, the newline of the opening fence, also finds a fence that closes at once.
  const std::size_t end = head.find("\n---", 3);
  if (end == std::string::npos) return false;
  // The end + 1 keeps the newline before the closing fence, so a source on the last line still
  // matches.
  return head.substr(0, end + 1).find("\nsource: " + yaml_quoted(url) + "\n") != std::string::npos;
}

bool html_holds(const std::filesystem::path& file, const std::string& url) {
  const std::string head = file_head(file);
  const std::size_t body = head.find("<body");
  return head.substr(0, body).find("<meta name=\"source\" content=\"" + html_escaped(url) +
                                   "\">") != std::string::npos;
}

}  // namespace

bool other_formats_saved(const SavedSource& saved, const std::string& url,
                         const OutputFormats& formats) {
  std::filesystem::path stem = saved.file;
  stem.replace_extension();
  if (formats.markdown && !markdown_holds(stem.string() + ".md", url)) return false;
  if (formats.html && !html_holds(stem.string() + ".html", url)) return false;
  return true;
}

}  // namespace varrowen
