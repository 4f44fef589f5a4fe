#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;

namespace varrowen {

// A page parsed by libxml2's forgiving HTML parser. The text handed in must be UTF-8.
class HtmlDocument {
 public:
  explicit HtmlDocument(std::string_view utf8_html);
  // The string value of every node the XPath selects, in document order.
  std::vector<std::string> select(const char* xpath) const;

 private:
  struct Free {
    void operator()(_xmlDoc* doc) const;
  };
  std::unique_ptr<_xmlDoc, Free> doc_;
};

// What a browser makes of a relative link, read back as a path: percent-decoding undone.
std::string decoded_link(const std::string& link);

}  // namespace varrowen
