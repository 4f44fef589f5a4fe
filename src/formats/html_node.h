#pragma once

#include <libxml/tree.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Small steps on a tree of libxml2's HTML parser, shared by the files of this layer that
// change a page before it is written (never included outside it: the parser is its own).
namespace varrowen::html_node {

// The element's name in lower case ("" for a node that is no element).
std::string_view name(const xmlNode* node);
bool is_element(const xmlNode* node, std::string_view element_name);
std::string attribute(const xmlNode* node, const char* attribute_name);
bool has_attribute(const xmlNode* node, const char* attribute_name);
void set_attribute(xmlNode* node, const char* attribute_name, std::string_view value);
void remove_attribute(xmlNode* node, const char* attribute_name);
// The words of its "class" attribute.
std::vector<std::string> classes(const xmlNode* node);
bool has_class(const xmlNode* node, std::string_view word);
// Whether a word of its class starts with `prefix` (any case).
bool has_class_prefix(const xmlNode* node, std::string_view prefix);
// Its text as the page shows it: the text of every descendant, a <br> as a line break.
std::string text(const xmlNode* node);

// Every element under `root` (not itself) in document order for which `wanted` holds, taken
// before any is changed: the caller may then replace or remove them.
std::vector<xmlNode*> elements(xmlNode* root, const std::function<bool(const xmlNode*)>& wanted);
// The nearest ancestor of `node` (not itself) for which `wanted` holds, below `stop`.
xmlNode* ancestor(xmlNode* node, const xmlNode* stop,
                  const std::function<bool(const xmlNode*)>& wanted);

// Those of `nodes` (taken by elements()) that no other of them holds, below `root`: removing
// these removes them all, and no pointer kept is to a node freed with another.
std::vector<xmlNode*> outermost(const std::vector<xmlNode*>& nodes, const xmlNode* root);

// A new element or text node of `doc`, not yet in the tree.
xmlNode* new_element(xmlDoc* doc, const char* element_name);
xmlNode* new_text(xmlDoc* doc, std::string_view text);
// Puts `replacement` where `node` was and frees `node` with its descendants.
void replace(xmlNode* node, xmlNode* replacement);
// Takes `node` out of the tree and frees it.
void remove(xmlNode* node);
// Puts `node`'s children where it was, in their order, and frees `node` alone.
void unwrap(xmlNode* node);

// The HTML of `node`'s children, in UTF-8.
std::string inner_html(xmlDoc* doc, const xmlNode* node);

}  // namespace varrowen::html_node
