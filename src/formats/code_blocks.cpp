#include "formats/code_blocks.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/ascii.h"
#include "formats/html_node.h"

namespace varrowen {

namespace hn = html_node;

namespace {

bool is_pre_or_code(const xmlNode* node) {
  return hn::is_element(node, "pre") || hn::is_element(node, "code");
}

// Class words highlighters give the line-number column or list.
bool has_gutter_class(const xmlNode* node) {
  for (const auto& word : hn::classes(node)) {
    const std::string lower = ascii_lower(word);
    for (std::string_view marker : {"ln-num", "line-num", "linenos", "lineno", "gutter",
                                    "pre-numbering", "line-numbers-rows"}) {
      if (lower.find(marker) != std::string::npos) return true;
    }
  }
  return false;
}

// Text of digits and blanks only, with at least one digit: a column of line numbers.
bool is_number_text(std::string_view text) {
  return text.find_first_not_of("0123456789 \t\r\n.") == std::string_view::npos &&
         text.find_first_of("0123456789") != std::string_view::npos;
}

// The cells of a table row, and the rows of a table without those of tables inside it.
std::vector<xmlNode*> cells(xmlNode* row) {
  std::vector<xmlNode*> found;
  for (xmlNode* child = row->children; child; child = child->next) {
    if (hn::is_element(child, "td") || hn::is_element(child, "th")) found.push_back(child);
  }
  return found;
}
std::vector<xmlNode*> rows(xmlNode* table) {
  return hn::elements(table, [table](const xmlNode* node) {
    return hn::is_element(node, "tr") &&
           hn::ancestor(const_cast<xmlNode*>(node), nullptr,
                        [](const xmlNode* up) { return hn::is_element(up, "table"); }) == table;
  });
}

bool is_gutter_cell(xmlNode* cell, std::size_t cells_in_row) {
  return has_gutter_class(cell) || (cells_in_row > 1 && is_number_text(hn::text(cell)));
}

// A table that a highlighter drew a code block with: a number column beside the code, inside
// a <pre> or around one.
bool is_code_table(xmlNode* table) {
  const bool code_around = hn::ancestor(table, nullptr, is_pre_or_code) != nullptr;
  const bool code_inside = !hn::elements(table, is_pre_or_code).empty();
  bool gutter = false;
  for (xmlNode* row : rows(table)) {
    const auto row_cells = cells(row);
    for (xmlNode* cell : row_cells) {
      if (has_gutter_class(cell) ||
          ((code_around || code_inside) && row_cells.size() > 1 && is_number_text(hn::text(cell))))
        gutter = true;
    }
  }
  return gutter && (code_around || code_inside || has_gutter_class(table));
}

std::string table_code(xmlNode* table) {
  std::string code;
  bool first = true;
  for (xmlNode* row : rows(table)) {
    const auto row_cells = cells(row);
    if (!first) code += '\n';
    first = false;
    for (xmlNode* cell : row_cells) {
      if (!is_gutter_cell(cell, row_cells.size())) code += hn::text(cell);
    }
  }
  return code;
}

std::string language_of_class(const xmlNode* node) {
  for (const auto& word : hn::classes(node)) {
    for (std::string_view prefix : {"language-", "lang-", "highlight-source-"}) {
      if (starts_with_no_case(word, prefix) && word.size() > prefix.size()) {
        std::string language = ascii_lower(std::string_view(word).substr(prefix.size()));
        // A class is one word; a language name holds letters, digits and a few signs.
        if (language.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+#-_.") ==
            std::string::npos)
          return language;
      }
    }
  }
  return {};
}

// The language a block's own classes, those inside it or those around it name.
std::string language_of(xmlNode* block, const xmlNode* root) {
  if (auto language = language_of_class(block); !language.empty()) return language;
  for (xmlNode* inside : hn::elements(block, [](const xmlNode*) { return true; })) {
    if (auto language = language_of_class(inside); !language.empty()) return language;
  }
  std::string language;
  hn::ancestor(block, root, [&language](const xmlNode* up) {
    language = language_of_class(up);
    return !language.empty();
  });
  return language;
}

xmlNode* code_block(xmlDoc* doc, std::string_view code, const std::string& language) {
  xmlNode* pre = hn::new_element(doc, "pre");
  xmlAddChild(pre, hn::new_text(doc, "\n"));
  xmlNode* element = xmlAddChild(pre, hn::new_element(doc, "code"));
  // The HTML convention on <code>; the bare name on <pre>, where converters look for it.
  if (!language.empty()) {
    hn::set_attribute(pre, "class", language);
    hn::set_attribute(element, "class", "language-" + language);
  }
  xmlAddChild(element, hn::new_text(doc, code));
  return pre;
}

void replace_code_tables(xmlDoc* doc, xmlNode* root) {
  const auto is_table = [](const xmlNode* node) { return hn::is_element(node, "table"); };
  std::unordered_set<const xmlNode*> freed;  // tables inside one replaced
  for (xmlNode* table : hn::elements(root, is_table)) {
    if (freed.contains(table) || !is_code_table(table)) continue;
    const std::string code = table_code(table);
    const std::string language = language_of(table, root);
    for (xmlNode* inside : hn::elements(table, is_table)) freed.insert(inside);
    if (hn::ancestor(table, root, [](const xmlNode* up) { return hn::is_element(up, "pre"); })) {
      hn::replace(table, hn::new_text(doc, code));  // the <pre> around it is made anew below
    } else {
      hn::replace(table, code_block(doc, code, language));
    }
  }
}

bool is_gutter_list(xmlNode* list) {
  if (!hn::is_element(list, "ol") && !hn::is_element(list, "ul")) return false;
  const auto items = hn::elements(list, [list](const xmlNode* node) {
    return hn::is_element(node, "li") && node->parent == list;
  });
  return has_gutter_class(list) ||
         (!items.empty() && std::all_of(items.begin(), items.end(), [](xmlNode* item) {
           return is_number_text(hn::text(item)) || hn::text(item).empty();
         }));
}

// libxml2's parser ends a <pre> at a <ul> (a browser does not): a list of numbers that came
// right after the code is the gutter that was inside it.
void remove_gutters_after(xmlNode* pre) {
  xmlNode* next = pre->next;
  while (next) {
    xmlNode* following = next->next;
    if (next->type == XML_TEXT_NODE) {
      const std::string_view text =
          next->content ? reinterpret_cast<const char*>(next->content) : "";
      if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) return;
    } else if (is_gutter_list(next)) {
      hn::remove(next);
    } else {
      return;
    }
    next = following;
  }
}

// A list inside a code block: a gutter of numbers, or the code's lines one item each.
void flatten_lists(xmlDoc* doc, xmlNode* pre) {
  const auto is_list = [](const xmlNode* node) {
    return hn::is_element(node, "ol") || hn::is_element(node, "ul");
  };
  // The outermost only: a list inside a code line is part of its text.
  for (xmlNode* list : hn::outermost(hn::elements(pre, is_list), pre)) {
    const auto items = hn::elements(list, [list](const xmlNode* node) {
      return hn::is_element(node, "li") && node->parent == list;
    });
    if (is_gutter_list(list)) {
      hn::remove(list);
      continue;
    }
    std::string code;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) code += '\n';
      code += hn::text(items[i]);
    }
    hn::replace(list, hn::new_text(doc, code));
  }
}

// Whether the element's one child element is a code block, with nothing but white space
// beside it (no caption).
bool holds_code_alone(const xmlNode* node) {
  int elements = 0;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      if (++elements > 1 || !hn::is_element(child, "pre")) return false;
    } else if (child->type == XML_TEXT_NODE) {
      const char* text = reinterpret_cast<const char*>(child->content);
      if (text != nullptr && !trim(text).empty()) return false;
    } else if (child->type != XML_COMMENT_NODE) {
      return false;
    }
  }
  return elements == 1;
}

}  // namespace

void normalise_code_blocks(xmlDoc* doc, xmlNode* root) {
  replace_code_tables(doc, root);
  // The outermost block only: a <pre> inside one is part of its text.
  const auto blocks = hn::outermost(
      hn::elements(root, [](const xmlNode* node) { return hn::is_element(node, "pre"); }), root);
  for (xmlNode* block : blocks) {
    // A line break right after <pre> is not part of the text (the HTML parsing rule that
    // libxml2 does not follow): a browser's serialisation adds one before a text that starts
    // with a line break of its own.
    if (xmlNode* first = block->children;
        first && first->type == XML_TEXT_NODE && first->content && first->content[0] == '\n') {
      const std::string rest(reinterpret_cast<const char*>(first->content) + 1);
      xmlNodeSetContent(first, reinterpret_cast<const xmlChar*>(rest.c_str()));
    }
    const auto gutters = hn::outermost(hn::elements(block,
                                                    [](const xmlNode* node) {
                                                      return has_gutter_class(node) ||
                                                             hn::is_element(node, "button");
                                                    }),
                                       block);
    for (xmlNode* gutter : gutters) hn::remove(gutter);
    remove_gutters_after(block);
    flatten_lists(doc, block);
    const std::string language = language_of(block, root);
    hn::replace(block, code_block(doc, hn::text(block), language));
  }
  // A highlighter's <figure> around its code alone is no figure: pandoc 3 would keep it, and
  // the code inside it, as raw HTML in the Markdown.
  for (xmlNode* figure : hn::elements(root, [](const xmlNode* node) {
         return hn::is_element(node, "figure") && holds_code_alone(node);
       }))
    hn::unwrap(figure);
}

}  // namespace varrowen
