#include "web/html_child_attributes.h"

#include <memory>
#include <optional>

#include "web/html_stream.h"

namespace varrowen {

namespace {

struct XmlStringFree {
  void operator()(xmlChar* s) const { xmlFree(s); }
};

bool is_named(const xmlNode* node, std::string_view name) {
  // No namespace, as XPath's unprefixed name test asks; a prefixed tag gets one.
  return node && node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
         reinterpret_cast<const char*>(node->name) == name;
}

// The string value of the attribute `name` without a namespace, as "@name" selects it.
std::optional<std::string> attribute_of(const xmlNode* element, std::string_view name) {
  for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
    if (attribute->ns != nullptr || reinterpret_cast<const char*>(attribute->name) != name)
      continue;
    const std::unique_ptr<xmlChar, XmlStringFree> value(
        xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute)));
    return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
  }
  return std::nullopt;
}

// An element's parent and attributes are fixed when the element starts: the HTML parser never
// moves an element or adds to a started element's attributes. So each one is judged then, its
// parent still in the tree (only finished parts are freed).
class ChildAttributeScan final : public HtmlStream {
 public:
  ChildAttributeScan(const ChildAttributeQuery& query, std::size_t limit)
      : query_(query), limit_(limit) {}

  SelectedValues selected;

 private:
  const ChildAttributeQuery& query_;
  const std::size_t limit_;

  void element_started(xmlNode* element) override {
    if (!is_named(element, query_.child) || !is_named(element->parent, query_.parent)) return;
    if (attribute_of(element->parent, "class") != query_.parent_class) return;
    std::optional<std::string> value = attribute_of(element, query_.attribute);
    if (!value) return;
    if (selected.values.size() == limit_) {
      selected.cut = true;
      stop();
      return;
    }
    selected.values.push_back(std::move(*value));
  }
};

}  // namespace

SelectedValues select_child_attributes(std::string_view utf8_html, const ChildAttributeQuery& query,
                                       std::size_t limit) {
  ChildAttributeScan scan(query, limit);
  scan.read(utf8_html);
  return std::move(scan.selected);
}

}  // namespace varrowen
