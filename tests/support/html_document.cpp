/*
 * Parses HTML into a libxml2 tree once, in the constructor, and answers each XPath query from that
 * tree. select() leaves the tree unchanged and builds a fresh context for each call. The libxml2
 * objects sit in unique_ptrs whose deleters call the matching free function, so early returns and
 * exceptions release them too.
 */
#include "support/html_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <climits>
#include <stdexcept>

#include "web/libxml_ready.h"

namespace varrowen {

namespace {

struct XPathContextFree {
  void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct XPathObjectFree {
  void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};
struct XmlStringFree {
  void operator()(xmlChar* s) const { xmlFree(s); }
};

}  // namespace

void HtmlDocument::Free::operator()(_xmlDoc* doc) const {
  xmlFreeDoc(doc);
}

HtmlDocument::HtmlDocument(std::string_view utf8_html) {
  // The parser takes the length as an int, so a larger size would not survive the cast below.
  if (utf8_html.size() > INT_MAX) throw std::runtime_error("page too large");
  libxml_ready();
  doc_.reset(htmlReadMemory(
      utf8_html.data(), static_cast<int>(utf8_html.size()), nullptr, "UTF-8",
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
  // An empty text gives no document; it then selects nothing, like a page without matches.
}

std::vector<std::string> HtmlDocument::select(const char* xpath) const {
  std::vector<std::string> values;
  if (!doc_) return values;
  std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(doc_.get()));
  if (!context) throw std::runtime_error("out of memory");
  std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), context.get()));
  // An expression that gives a number, string or boolean, such as count(//a), yields an empty list
  // rather than its value.
  if (!result || result->type != XPATH_NODESET || !result->nodesetval) return values;
  const xmlNodeSet* nodes = result->nodesetval;
  for (int i = 0; i < nodes->nodeNr; ++i) {
    std::unique_ptr<xmlChar, XmlStringFree> text(xmlNodeGetContent(nodes->nodeTab[i]));
    values.emplace_back(text ? reinterpret_cast<const char*>(text.get()) : "");
  }
  return values;
}

std::string decoded_link(const std::string& link) {
  std::string path;
  for (std::size_t i = 0; i < link.size(); ++i) {
    if (link[i] == '%' && i + 2 < link.size()) {
      // In "a%20b" the digits "20" give byte 32, and the two added to i plus the loop's own step
      // land on 'b'. A '%' with fewer than two characters after it is copied as it stands.
      path += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += link[i];
    }
  }
  return path;
}

}  // namespace varrowen
