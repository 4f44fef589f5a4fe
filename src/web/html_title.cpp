#include "web/html_title.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

// Hands the parser the page a piece at a time.
struct PageReader {
  std::string_view rest;
};

int read_page(void* context, char* buffer, int length) {
  PageReader& reader = *static_cast<PageReader*>(context);
  const std::size_t count = std::min(reader.rest.size(), static_cast<std::size_t>(length));
  std::copy_n(reader.rest.data(), count, buffer);
  reader.rest.remove_prefix(count);
  return static_cast<int>(count);
}

struct ParserFree {
  void operator()(htmlParserCtxt* ctxt) const {
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    htmlFreeParserCtxt(ctxt);
  }
};
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// What the wrapped callbacks share, reached through the context's _private field: the
// libxml2 tree builder's own callbacks get the context as their user data, as they expect.
struct TitleScan {
  xmlSAXHandler tree_builder{};
  xmlNode* candidate = nullptr;  // a title's first text node, still growing
  std::optional<std::string> title;
};

htmlParserCtxt* context_of(void* user_data) {
  return static_cast<htmlParserCtxt*>(user_data);
}
TitleScan& scan_of(void* user_data) {
  return *static_cast<TitleScan*>(context_of(user_data)->_private);
}

bool is_title_element(const xmlNode* node) {
  return node && node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
         xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("title"));
}

// Any event but more characters ends the text node the characters went into, so a pending
// title text is complete: take it and stop reading. Returns true when reading stopped.
bool finish_candidate(void* user_data) {
  TitleScan& scan = scan_of(user_data);
  if (!scan.candidate) return false;
  const xmlChar* content = scan.candidate->content;
  scan.title = content ? reinterpret_cast<const char*>(content) : "";
  scan.candidate = nullptr;
  xmlStopParser(context_of(user_data));
  return true;
}

void free_node(xmlNode* node) {
  xmlUnlinkNode(node);
  xmlFreeNode(node);
}

// Frees what the parser can no longer look at below `container`, the node that receives the
// next content (the innermost open element, or the document). The parser still reads its last
// child (where text is appended) and its last child that is not a comment (whether white space
// is ignorable depends on it); the DTD stays for the document's sake. Everything before them is
// finished and has no title text, or reading would have stopped, so it goes, and so do the
// children of the kept elements, which are closed.
void prune(xmlNode* container) {
  if (!container) return;
  xmlNode* last = container->last;
  xmlNode* last_non_comment = last;
  while (last_non_comment && last_non_comment->type == XML_COMMENT_NODE)
    last_non_comment = last_non_comment->prev;
  for (xmlNode* child = container->children; child;) {
    xmlNode* next = child->next;
    const bool kept = child == last || child == last_non_comment;
    if (kept && child->type == XML_ELEMENT_NODE) {
      while (child->children) free_node(child->children);
    } else if (!kept && child->type != XML_DTD_NODE) {
      free_node(child);
    }
    child = next;
  }
}

void prune_after_event(void* user_data) {
  htmlParserCtxt* ctxt = context_of(user_data);
  prune(ctxt->node ? ctxt->node : reinterpret_cast<xmlNode*>(ctxt->myDoc));
}

bool is_text_node(const xmlNode* node) {
  return node && node->type == XML_TEXT_NODE &&
         xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("text"));
}

void on_characters(void* user_data, const xmlChar* text, int length) {
  TitleScan& scan = scan_of(user_data);
  const xmlNode* parent = context_of(user_data)->node;
  // Outside a title, text that would only be added to the text node before it is dropped: the
  // parser asks only whether a text node is there, and a page of nothing but text stays small.
  if (parent && !is_title_element(parent) && is_text_node(parent->last)) return;
  scan.tree_builder.characters(user_data, text, length);
  if (!scan.candidate && is_title_element(parent) && is_text_node(parent->last))
    scan.candidate = parent->last;
}

void on_cdata(void* user_data, const xmlChar* text, int length) {
  if (finish_candidate(user_data)) return;
  TitleScan& scan = scan_of(user_data);
  scan.tree_builder.cdataBlock(user_data, text, length);
  const xmlNode* parent = context_of(user_data)->node;
  // A raw-text block is a text node for "text()" as well.
  if (is_title_element(parent) && parent->last &&
      (parent->last->type == XML_CDATA_SECTION_NODE || parent->last->type == XML_TEXT_NODE))
    scan.candidate = parent->last;
}

void on_start_element(void* user_data, const xmlChar* name, const xmlChar** attributes) {
  if (finish_candidate(user_data)) return;
  scan_of(user_data).tree_builder.startElement(user_data, name, attributes);
}

void on_end_element(void* user_data, const xmlChar* name) {
  if (finish_candidate(user_data)) return;
  scan_of(user_data).tree_builder.endElement(user_data, name);
  prune_after_event(user_data);
}

void on_comment(void* user_data, const xmlChar* text) {
  if (finish_candidate(user_data)) return;
  scan_of(user_data).tree_builder.comment(user_data, text);
  prune_after_event(user_data);
}

void on_processing_instruction(void* user_data, const xmlChar* target, const xmlChar* data) {
  if (finish_candidate(user_data)) return;
  scan_of(user_data).tree_builder.processingInstruction(user_data, target, data);
  prune_after_event(user_data);
}

void on_end_document(void* user_data) {
  if (finish_candidate(user_data)) return;
  scan_of(user_data).tree_builder.endDocument(user_data);
}

}  // namespace

std::optional<std::string> first_title_text(std::string_view utf8_html) {
  std::unique_ptr<htmlParserCtxt, ParserFree> ctxt(htmlNewParserCtxt());
  if (!ctxt || !ctxt->sax) throw std::bad_alloc();
  TitleScan scan;
  scan.tree_builder = *ctxt->sax;
  ctxt->sax->characters = on_characters;
  ctxt->sax->cdataBlock = on_cdata;
  ctxt->sax->startElement = on_start_element;
  ctxt->sax->endElement = on_end_element;
  ctxt->sax->comment = on_comment;
  ctxt->sax->processingInstruction = on_processing_instruction;
  ctxt->sax->endDocument = on_end_document;
  ctxt->_private = &scan;

  // The page is pulled in small reads, as from a file, through the same parser that
  // htmlReadMemory runs (its push parser differs at the end of the text and elsewhere), and
  // without the whole copy that htmlReadMemory makes. Declared UTF-8 as htmlReadMemory is told
  // it: a <meta> charset in the page is then ignored.
  PageReader reader{utf8_html};
  const std::unique_ptr<xmlDoc, DocFree> doc(
      htmlCtxtReadIO(ctxt.get(), read_page, nullptr, &reader, nullptr, "UTF-8", kParseOptions));
  finish_candidate(ctxt.get());  // a title text at the very end of the page
  return scan.title;
}
