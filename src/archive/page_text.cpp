/*
 * Draws plain text for the index out of Markdown, HTML and PDF. The three readers are independent
 * but share append_within, which cuts the last piece to the room left and tells them to stop, so a
 * long page keeps its beginning. A document that the HTML or PDF library cannot load gives an
 * empty result.
 */
#include "archive/page_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <memory>
#include <mutex>

#include "text/utf8.h"
#include "web/libxml_ready.h"

namespace varrowen {

namespace {

// Appends `piece` to `out` up to `max_bytes` in all; false once full.
bool append_within(std::string& out, std::string_view piece, std::size_t max_bytes) {
  // `out` must not be longer than `max_bytes` on entry, or the unsigned subtraction below would
  // wrap. The readers keep to this by starting empty and stopping at the first false.
  if (out.size() + piece.size() <= max_bytes) {
    out.append(piece);
    return true;
  }
  const std::string_view fits = piece.substr(0, max_bytes - out.size());
  out.append(fits.substr(0, utf8_boundary_at_or_before(fits, fits.size())));
  return false;
}

std::string utf8_of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return {bytes.data(), bytes.size()};
}

// The Markdown line without the signs that only shape it.
std::string plain_markdown_line(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '!' && i + 1 < line.size() && line[i + 1] == '[') continue;
    // A link keeps its text and loses its address: "![cat](c.png)" becomes " cat". Without a
    // closing bracket the rest of the line stays as text.
    if (c == ']' && i + 1 < line.size() && line[i + 1] == '(') {
      const std::size_t close = line.find(')', i + 2);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    // A space and not nothing, so that the cells of "a|b" stay two words.
    if (c == '[' || c == ']' || c == '*' || c == '`' || c == '#' || c == '>' || c == '|') {
      out += ' ';
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string markdown_text(std::string_view markdown, std::size_t max_bytes) {
  if (markdown.starts_with("---\n")) {
    // The search starts at the line break of the opening "---", so an empty block, "---\n---\n",
    // is found as well. A block that is never closed is kept as text.
    const std::size_t end = markdown.find("\n---\n", 3);
    if (end != std::string_view::npos) markdown.remove_prefix(end + 5);
  }
  std::string out;
  while (!markdown.empty()) {
    const std::size_t break_at = markdown.find('\n');
    const std::string_view line = markdown.substr(0, break_at);
    markdown.remove_prefix(break_at == std::string_view::npos ? markdown.size() : break_at + 1);
    // Just the fence lines go; the code between them is indexed.
    if (line.starts_with("```") || line.starts_with("~~~")) continue;
    if (!append_within(out, plain_markdown_line(line), max_bytes)) break;
    if (!append_within(out, "\n", max_bytes)) break;
  }
  return out;
}

std::string html_text(std::string_view html, std::size_t max_bytes) {
  libxml_ready();
  // libxml takes the length as an int, so at most 1 GiB is read. The encoding is given as UTF-8
  // whatever the page declares, and NONET keeps the parser off the network.
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      htmlReadMemory(html.data(), static_cast<int>(std::min<std::size_t>(html.size(), 1u << 30)),
                     nullptr, "utf-8",
                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                         HTML_PARSE_NONET | HTML_PARSE_COMPACT),
      xmlFreeDoc);
  std::string out;
  if (!doc) return out;
  // Walks the tree by its links, without recursion: the depth is the file's.
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  const xmlNode* node = root;
  while (node != nullptr) {
    bool enter = true;
    if (node->type == XML_ELEMENT_NODE) {
      const std::string_view name = reinterpret_cast<const char*>(node->name);
      enter = name != "script" && name != "style" && name != "head" && name != "template" &&
              name != "noscript";
    } else if (node->type == XML_TEXT_NODE && node->content != nullptr) {
      if (!append_within(out, reinterpret_cast<const char*>(node->content), max_bytes)) break;
      // Keeps the words of neighbouring elements apart: two cells "a" and "b" give "a b ".
      if (!append_within(out, " ", max_bytes)) break;
      enter = false;
    } else {
      enter = false;
    }
    // Goes down to the first child if it may; otherwise on to the next sibling, climbing until an
    // ancestor has one. Coming back to the root means the whole tree has been seen.
    if (enter && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node != root && node->next == nullptr) node = node->parent;
    if (node == nullptr || node == root) break;
    node = node->next;
  }
  return out;
}

PdfContents read_pdf(const std::filesystem::path& file, std::size_t max_bytes) {
  // poppler says what it cannot read on standard error: the index only wants its text.
  static std::once_flag quiet;
  // The error function is one for the whole process, so it is set a single time even when several
  // threads read PDFs.
  std::call_once(
      quiet, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
  const std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file.string()));
  PdfContents contents;
  if (!doc || doc->is_locked()) return contents;
  contents.title = utf8_of(doc->info_key("Title"));
  contents.subject = utf8_of(doc->info_key("Subject"));
  // poppler gives -1 for a missing date, which becomes 0 here.
  contents.created = std::max<std::int64_t>(0, doc->info_date_t("CreationDate"));
  const int pages = std::min(doc->pages(), kMaxPdfPages);
  for (int i = 0; i < pages; ++i) {
    const std::unique_ptr<poppler::page> page(doc->create_page(i));
    // A page that cannot be loaded is skipped, and the ones after it are still read.
    if (!page) continue;
    const std::string text = utf8_of(page->text());
    if (!append_within(contents.text, text, max_bytes)) break;
    if (!append_within(contents.text, "\n", max_bytes)) break;
  }
  return contents;
}

}  // namespace varrowen
