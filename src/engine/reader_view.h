#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"

namespace varrowen {

// Mozilla's Readability (Readability.js, as npm installed it): the article extractor.
extern const std::string_view kReadabilityScript;
// The reader view (reader_view.js): a function expression, given a function that makes the
// extractor, whether the article is taken even where the page does not read as one, and
// whether the blog's own article pages stay as laid out.
extern const std::string_view kReaderViewScript;

// The script that puts the page's article in place of its body, as `reader` asks; empty for
// ReaderView::whole. Run after the late images and the blog clean-up, before the page breaks.
// With `blog_as_laid_out` (the clean-up switched off) the blog's own article pages stay whole.
std::string reader_view_script(ReaderView reader, bool blog_as_laid_out);

}  // namespace varrowen
