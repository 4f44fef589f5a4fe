#include "engine/reader_view.h"

namespace varrowen {

std::string reader_view_script(ReaderView reader, bool blog_as_laid_out) {
  if (reader == ReaderView::whole) return {};
  // The extractor's file declares its constructor, and exports it where a module system is:
  // in a function of its own it touches nothing of the page's.
  // Made only when the page is not the blog's own article, which keeps its rule.
  return "try {\n(" + std::string(kReaderViewScript) + ")(function () {\n" +
         std::string(kReadabilityScript) + "\nreturn Readability;\n}, " +
         (reader == ReaderView::article ? "true" : "false") + ", " +
         (blog_as_laid_out ? "true" : "false") + ");\n} catch (error) {}\n";
}

}  // namespace varrowen
