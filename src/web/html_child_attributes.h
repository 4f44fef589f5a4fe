#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varrowen {

// The elements looked for: `child` elements that are direct children of a `parent` element
// whose "class" attribute is exactly `parent_class`; of each, the value of `attribute`.
// Element and attribute names in lower case, as the HTML parser makes them.
struct ChildAttributeQuery {
  std::string_view parent;
  std::string_view parent_class;
  std::string_view child;
  std::string_view attribute;
};

struct SelectedValues {
  std::vector<std::string> values;
  bool cut = false;  // there were more than the limit
};

// What the XPath "//parent[@class='parent_class']/child/@attribute" selects from the whole tree
// of HtmlDocument, in document order, taken from a streamed read of the page (HtmlStream):
// memory grows with the values kept, not with the page. At most `limit` values; reading stops
// at the first one past it. The text handed in must be UTF-8.
SelectedValues select_child_attributes(std::string_view utf8_html, const ChildAttributeQuery& query,
                                       std::size_t limit);

}  // namespace varrowen
