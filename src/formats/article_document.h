#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/captured_page.h"

struct _xmlDoc;
struct _xmlNode;

namespace varrowen {

// `text` fit for HTML text and quoted attribute values: "&", "<", ">" and both quotes escaped.
std::string html_escaped(std::string_view text);

// An image of the article kept as a file: named by a hash of its bytes and the type they show,
// so that the same image used twice is one file.
struct StoredImage {
  std::string file_name;  // "<32 hex digits>.<extension>"
  std::string_view mime;
  std::string_view bytes;  // within the CapturedPage (or the article, for a data: address)
};

// How the formulas are written: as MathJax 2's TeX scripts (for a converter), or as their TeX
// in plain view, "\(…\)" and "\[…\]" (for a page without scripts).
enum class MathForm { tex_script, tex_text };

struct ArticleHtmlOptions {
  MathForm math = MathForm::tex_script;
  // The address a stored image is written with; nothing where the format cannot hold it (it
  // then stays on the web like an image not received).
  std::function<std::optional<std::string>(const StoredImage&)> image_address;
  // Only what a converter reads: links, images, code languages, table spans; no class, style
  // or id, which a converter would otherwise keep as markup of its own.
  bool bare = false;
  // An image not kept as a file becomes a link to its address (for a book, which may not
  // refer to anything outside it) instead of staying a remote image.
  bool remote_images_as_links = false;
  // Headings made this many levels lower (h1 becomes h2 at 1), h6 at the most.
  int heading_shift = 0;
};

// The article of a captured page, made ready to be written in other formats: the title and
// body of a blog article that the clean-up script marked, or the body of the article the reader
// view put in the page's place (else the page's body), its code
// blocks (code_blocks.h) and formulas (page_math.h) normalised, no scripts, frames, objects,
// style sheets, event handler attributes or "javascript:" addresses, links made absolute,
// and its images matched with the bytes the browser received. The page must outlive it.
class ArticleDocument {
 public:
  explicit ArticleDocument(const CapturedPage& page, const ImageBounds& bounds = {});
  ~ArticleDocument();
  ArticleDocument(const ArticleDocument&) = delete;
  ArticleDocument& operator=(const ArticleDocument&) = delete;

  // The distinct images kept as files, in the order the article first shows them.
  const std::vector<StoredImage>& images() const { return images_; }
  // One line about the images that stay web addresses (not received, not an image, past a
  // bound), without the address of any; empty when there are none.
  const std::string& image_note() const { return image_note_; }

  // The article body's HTML (without the title, which each format writes its own way).
  std::string html(const ArticleHtmlOptions& options) const;

 private:
  struct Free {
    void operator()(_xmlDoc* doc) const;
  };
  void match_images(const CapturedPage& page, const ImageBounds& bounds);

  std::unique_ptr<_xmlDoc, Free> doc_;
  _xmlNode* root_ = nullptr;
  std::vector<StoredImage> images_;
  std::vector<std::unique_ptr<std::string>> decoded_;  // the bytes of data: addresses
  std::string image_note_;
};

}  // namespace varrowen
