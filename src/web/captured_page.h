#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace varrowen {

// How many images of one page are kept, and how large: the engine takes no more, and a format
// keeps no more as files.
struct ImageBounds {
  std::size_t count = 300;
  std::size_t each_bytes = std::size_t{20} << 20;
  std::size_t total_bytes = std::size_t{100} << 20;
};

// One image of a page as the browser received it, taken from the browser's own session (no
// second request). `address` is the image's address as the page's `src` (or lazy-loading
// attribute) holds it, as written there or made absolute against the page's address.
struct CapturedImage {
  std::string address;
  std::string bytes;
};

// What a page says of itself, where it says it (its JSON-LD, meta tags or <time>): who wrote
// it, when it was published, and the name of its site, each one line of clean text.
struct PageMetadata {
  std::optional<std::string> author;
  std::optional<std::string> published;
  std::optional<std::string> site_name;
};

// A page as the browser built it once its scripts and the clean-up script have run: what every
// format other than the PDF is written from.
struct CapturedPage {
  // The address as given, the title the saver read, and when it was saved: the same as the
  // PDF's document information, set by the saver (the engine fills in the rest).
  std::string url;
  std::string title;
  // The whole document's HTML in UTF-8 (document.documentElement.outerHTML): a blog article
  // that the clean-up script marked keeps its marks, and only its title and body are written.
  std::string html;
  std::vector<CapturedImage> images;
  std::chrono::system_clock::time_point saved;  // set by the saver, as url and title
  PageMetadata metadata;                        // read by the engine, where it can (Chromium)
  // What the reader view's extractor read of the article it put in the page's place (from the
  // page's byline, meta tags and JSON-LD; empty where the page gives none); nothing when the
  // page was kept whole or is the blog's own article. For the files' metadata.
  struct ReaderArticle {
    std::string byline;
    std::string published;  // as the page gives it, e.g. "2024-05-01T08:00:00Z"
    std::string site_name;
  };
  std::optional<ReaderArticle> reader_article;
};

}  // namespace varrowen
