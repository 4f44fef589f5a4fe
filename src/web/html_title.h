#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varrowen {

// The first text node of any `title` element, in document order, of a page read by libxml2's
// forgiving HTML parser: what the XPath "//title/text()" selects first from HtmlDocument, so an
// empty title is passed over for a later one and a title inside <svg> counts. nullopt when
// there is none. The text handed in must be UTF-8.
//
// The page is read as a stream and reading stops at that text: the parser's tree is built (its
// shape steers the parser) but every finished part of it is freed at once, so the tree stays
// bounded by the nesting depth and the longest text, not by the number of elements. Only
// libxml2's public API is used: its HTML reader then keeps its own copy of what it has read of
// the page (it drops read input only inside text), so the whole costs at most one more page.
std::optional<std::string> first_title_text(std::string_view utf8_html);

}  // namespace varrowen
