#include "web/html_stream.h"

#include <libxml/SAX2.h>

#include <algorithm>
#include <memory>
#include <new>

#include "web/libxml_ready.h"

namespace varrowen {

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

void free_node(xmlNode* node) {
  xmlUnlinkNode(node);
  xmlFreeNode(node);
}

// Frees what the parser can no longer look at below `container`, the node that receives the
// next content (the innermost open element, or the document). The parser still reads its last
// child (where text is appended) and its last child that is not a comment (whether white space
// is ignorable depends on it); the DTD stays for the document's sake. Everything before them is
// finished, so it goes, and so do the children of the kept elements, which are closed.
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

bool is_text_node(const xmlNode* node) {
  return node && node->type == XML_TEXT_NODE &&
         xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("text"));
}

}  // namespace

// The SAX callbacks: each hands the event to the tree builder, as htmlReadMemory's parser
// would, around the stream's own work. The tree builder gets the parser context as its user
// data, as it expects; the stream is reached through the context's _private field.
struct HtmlStreamEvents {
  static htmlParserCtxt* context_of(void* user_data) {
    return static_cast<htmlParserCtxt*>(user_data);
  }
  static HtmlStream& stream_of(void* user_data) {
    return *static_cast<HtmlStream*>(context_of(user_data)->_private);
  }

  static void prune_after_event(void* user_data) {
    htmlParserCtxt* ctxt = context_of(user_data);
    prune(ctxt->node ? ctxt->node : reinterpret_cast<xmlNode*>(ctxt->myDoc));
  }

  static void characters(void* user_data, const xmlChar* text, int length) {
    HtmlStream& stream = stream_of(user_data);
    xmlNode* parent = context_of(user_data)->node;
    if (parent && !stream.keeps_text_in(parent) && is_text_node(parent->last)) return;
    stream.tree_builder_.characters(user_data, text, length);
    stream.text_added(parent, false);
  }

  static void cdata(void* user_data, const xmlChar* text, int length) {
    HtmlStream& stream = stream_of(user_data);
    if (stream.stop_before_event()) return;
    stream.tree_builder_.cdataBlock(user_data, text, length);
    stream.text_added(context_of(user_data)->node, true);
  }

  static void start_element(void* user_data, const xmlChar* name, const xmlChar** attributes) {
    HtmlStream& stream = stream_of(user_data);
    if (stream.stop_before_event()) return;
    htmlParserCtxt* ctxt = context_of(user_data);
    xmlNode* const parent_before = ctxt->node;
    xmlDoc* const doc = ctxt->myDoc;
    stream.tree_builder_.startElement(user_data, name, attributes);
    // The new element is the innermost open one, or, where the parser could not open it (past
    // its depth limit), the last one linked.
    xmlNode* element = ctxt->node != parent_before ? ctxt->node
                       : parent_before             ? parent_before->last
                       : doc                       ? doc->last
                                                   : nullptr;
    if (element && element->type == XML_ELEMENT_NODE) stream.element_started(element);
  }

  static void end_element(void* user_data, const xmlChar* name) {
    HtmlStream& stream = stream_of(user_data);
    if (stream.stop_before_event()) return;
    stream.tree_builder_.endElement(user_data, name);
    prune_after_event(user_data);
  }

  static void comment(void* user_data, const xmlChar* text) {
    HtmlStream& stream = stream_of(user_data);
    if (stream.stop_before_event()) return;
    stream.tree_builder_.comment(user_data, text);
    prune_after_event(user_data);
  }

  static void processing_instruction(void* user_data, const xmlChar* target, const xmlChar* data) {
    HtmlStream& stream = stream_of(user_data);
    if (stream.stop_before_event()) return;
    stream.tree_builder_.processingInstruction(user_data, target, data);
    prune_after_event(user_data);
  }

  static void end_document(void* user_data) {
    HtmlStream& stream = stream_of(user_data);
    if (stream.stop_before_event()) return;
    stream.tree_builder_.endDocument(user_data);
  }
};

void HtmlStream::stop() {
  if (ctxt_) xmlStopParser(ctxt_);
}

void HtmlStream::read(std::string_view utf8_html) {
  libxml_ready();
  std::unique_ptr<htmlParserCtxt, ParserFree> ctxt(htmlNewParserCtxt());
  if (!ctxt || !ctxt->sax) throw std::bad_alloc();
  tree_builder_ = *ctxt->sax;
  ctxt->sax->characters = HtmlStreamEvents::characters;
  ctxt->sax->cdataBlock = HtmlStreamEvents::cdata;
  ctxt->sax->startElement = HtmlStreamEvents::start_element;
  ctxt->sax->endElement = HtmlStreamEvents::end_element;
  ctxt->sax->comment = HtmlStreamEvents::comment;
  ctxt->sax->processingInstruction = HtmlStreamEvents::processing_instruction;
  ctxt->sax->endDocument = HtmlStreamEvents::end_document;
  ctxt->_private = this;

  // The page is pulled in small reads, as from a file, through the same parser that
  // htmlReadMemory runs (its push parser differs at the end of the text and elsewhere), and
  // without the whole copy that htmlReadMemory makes.
  // Declared UTF-8 as htmlReadMemory is told it: a <meta> charset in the page is then ignored.
  PageReader reader{utf8_html};
  ctxt_ = ctxt.get();
  const std::unique_ptr<xmlDoc, DocFree> doc(
      htmlCtxtReadIO(ctxt.get(), read_page, nullptr, &reader, nullptr, "UTF-8", kParseOptions));
  ctxt_ = nullptr;
}

}  // namespace varrowen
