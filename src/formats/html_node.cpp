/*
 * Wraps libxml2's C calls for code that edits a parsed page, with C++ strings in and out and an
 * exception when a new node cannot be allocated. Searches walk the tree in loops and hand back
 * plain pointers that own nothing. The edits free nodes, so a pointer into a removed or replaced
 * subtree is dead afterwards. The order that works is to gather nodes with elements(), thin them
 * with outermost() where they are to be removed, and only then change the tree.
 */
#include "formats/html_node.h"

#include <libxml/HTMLtree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "core/ascii.h"

namespace varrowen::html_node {

namespace {

const xmlChar* xml(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

struct OutputBufferClose {
  void operator()(xmlOutputBuffer* buffer) const { xmlOutputBufferClose(buffer); }
};
// xmlFree is a function pointer variable in libxml2, so a small type calls it for unique_ptr.
struct XmlFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// The next node after `node` in document order under `root`, descending into its children
// unless `skip_children`: a walk without recursion, whatever the depth.
xmlNode* next_in(xmlNode* node, const xmlNode* root, bool skip_children = false) {
  if (!skip_children && node->children) return node->children;
  // Climbs until a node has a next sibling. The test against `root` comes before its siblings are
  // looked at, so the walk cannot leave the subtree.
  for (; node && node != root; node = node->parent) {
    if (node->next) return node->next;
  }
  return nullptr;
}

}  // namespace

// The view points into the node's own name, so it must not outlive the node.
std::string_view name(const xmlNode* node) {
  if (!node || node->type != XML_ELEMENT_NODE || !node->name) return {};
  return reinterpret_cast<const char*>(node->name);
}

bool is_element(const xmlNode* node, std::string_view element_name) {
  return name(node) == element_name;
}

std::string attribute(const xmlNode* node, const char* attribute_name) {
  if (!node || node->type != XML_ELEMENT_NODE) return {};
  // xmlGetProp() returns a copy that the caller has to free. A missing attribute and an empty one
  // both come out as ""; has_attribute() tells them apart.
  std::unique_ptr<xmlChar, XmlFree> value(
      xmlGetProp(const_cast<xmlNode*>(node), xml(attribute_name)));
  return value ? reinterpret_cast<const char*>(value.get()) : "";
}

bool has_attribute(const xmlNode* node, const char* attribute_name) {
  return node && node->type == XML_ELEMENT_NODE &&
         xmlHasProp(const_cast<xmlNode*>(node), xml(attribute_name)) != nullptr;
}

void set_attribute(xmlNode* node, const char* attribute_name, std::string_view value) {
  // libxml2 reads up to a zero byte, which a string_view need not have at its end.
  const std::string copy(value);
  xmlSetProp(node, xml(attribute_name), xml(copy.c_str()));
}

void remove_attribute(xmlNode* node, const char* attribute_name) {
  if (xmlAttr* found = xmlHasProp(node, xml(attribute_name))) xmlRemoveProp(found);
}

std::vector<std::string> classes(const xmlNode* node) {
  std::vector<std::string> words;
  const std::string value = attribute(node, "class");
  std::size_t at = 0;
  while ((at = value.find_first_not_of(" \t\r\n\f", at)) != std::string::npos) {
    // The last word has no blank after it, so npos is cut to the length: " hl  lang-x" gives 1 to
    // 3, then 5 to 11.
    const std::size_t end = std::min(value.find_first_of(" \t\r\n\f", at), value.size());
    words.push_back(value.substr(at, end - at));
    at = end;
  }
  return words;
}

bool has_class(const xmlNode* node, std::string_view word) {
  for (const auto& each : classes(node)) {
    if (each == word) return true;
  }
  return false;
}

bool has_class_prefix(const xmlNode* node, std::string_view prefix) {
  for (const auto& each : classes(node)) {
    if (starts_with_no_case(each, prefix)) return true;
  }
  return false;
}

std::string text(const xmlNode* node) {
  std::string result;
  auto* root = const_cast<xmlNode*>(node);
  // Text and CDATA nodes add their content and <br> a line break; other nodes add nothing
  // themselves, but the walk still goes through their children. `node` must not be null.
  for (xmlNode* at = root->children; at; at = next_in(at, root)) {
    if ((at->type == XML_TEXT_NODE || at->type == XML_CDATA_SECTION_NODE) && at->content) {
      result += reinterpret_cast<const char*>(at->content);
    } else if (is_element(at, "br")) {
      result += '\n';
    }
  }
  return result;
}

std::vector<xmlNode*> elements(xmlNode* root, const std::function<bool(const xmlNode*)>& wanted) {
  std::vector<xmlNode*> found;
  for (xmlNode* at = root->children; at; at = next_in(at, root)) {
    if (at->type == XML_ELEMENT_NODE && wanted(at)) found.push_back(at);
  }
  return found;
}

xmlNode* ancestor(xmlNode* node, const xmlNode* stop,
                  const std::function<bool(const xmlNode*)>& wanted) {
  // `stop` itself is never offered to `wanted`; if it is not above `node`, the climb ends at the
  // top of the tree.
  for (xmlNode* at = node->parent; at && at != stop; at = at->parent) {
    if (at->type == XML_ELEMENT_NODE && wanted(at)) return at;
  }
  return nullptr;
}

std::vector<xmlNode*> outermost(const std::vector<xmlNode*>& nodes, const xmlNode* root) {
  // The set makes each step of a climb one lookup. For a div, a p inside it and a table beside it,
  // the div and the table are kept, in the order given.
  const std::unordered_set<const xmlNode*> all(nodes.begin(), nodes.end());
  std::vector<xmlNode*> kept;
  for (xmlNode* node : nodes) {
    if (!ancestor(node, root, [&all](const xmlNode* up) { return all.contains(up); }))
      kept.push_back(node);
  }
  return kept;
}

xmlNode* new_element(xmlDoc* doc, const char* element_name) {
  xmlNode* node = xmlNewDocNode(doc, nullptr, xml(element_name), nullptr);
  if (!node) throw std::bad_alloc();
  return node;
}

xmlNode* new_text(xmlDoc* doc, std::string_view text) {
  // libxml2 takes the length as an int, so a longer text would be cut or turn negative in the cast
  // below.
  if (text.size() > INT_MAX) throw std::runtime_error("text too long");
  xmlNode* node = xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>(text.data()),
                                   static_cast<int>(text.size()));
  if (!node) throw std::bad_alloc();
  return node;
}

void replace(xmlNode* node, xmlNode* replacement) {
  // The old node is only unlinked here, not freed. A replacement that already stood in the tree is
  // taken from its old place first.
  xmlReplaceNode(node, replacement);
  xmlFreeNode(node);
}

void remove(xmlNode* node) {
  // xmlFreeNode() does not unlink, so without this step the parent and siblings would still point
  // at freed memory.
  xmlUnlinkNode(node);
  xmlFreeNode(node);
}

void unwrap(xmlNode* node) {
  // Each pass takes the first child left and puts it just before `node`, which keeps the order. As
  // a merged text child is freed, `child` must not be used after it is added.
  while (xmlNode* child = node->children) {
    xmlUnlinkNode(child);
    xmlAddPrevSibling(node, child);  // a text child may be merged into a text before it
  }
  remove(node);
}

std::string inner_html(xmlDoc* doc, const xmlNode* node) {
  std::unique_ptr<xmlOutputBuffer, OutputBufferClose> out(xmlAllocOutputBuffer(nullptr));
  if (!out) throw std::bad_alloc();
  for (xmlNode* child = node->children; child; child = child->next) {
    // Format 0 adds no line breaks or indentation, which would show inside a <pre>.
    htmlNodeDumpFormatOutput(out.get(), doc, child, "UTF-8", 0);
  }
  // Output still pending has to reach the buffer before its content and size are read; the string
  // is then copied before the buffer is closed.
  xmlOutputBufferFlush(out.get());
  return std::string(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out.get())),
                     xmlOutputBufferGetSize(out.get()));
}

}  // namespace varrowen::html_node
