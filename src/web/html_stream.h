#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <string_view>

namespace varrowen {

// A page read by libxml2's forgiving HTML parser exactly as htmlReadMemory reads it, with the
// tree builder that steers the parser, but as a stream: every finished part of the tree is
// freed at once, so memory stays bounded by the nesting depth and the longest text, not by
// the number of elements. A reader of one thing in the page derives from it and watches the
// tree grow through the hooks. For use inside this folder only: it hands out libxml2's nodes.
class HtmlStream {
 public:
  HtmlStream() = default;
  virtual ~HtmlStream() = default;
  HtmlStream(const HtmlStream&) = delete;
  HtmlStream& operator=(const HtmlStream&) = delete;

  // Reads the page (UTF-8; a <meta> charset in it is ignored) to its end or until stop().
  void read(std::string_view utf8_html);

 protected:
  // Before any event but more characters: true stops reading, the event unread.
  virtual bool stop_before_event() { return false; }
  // Whether all text under `parent` is kept. Elsewhere text that would only lengthen the text
  // node before it is dropped: the parser asks only whether a text node is there.
  virtual bool keeps_text_in(const xmlNode* /*parent*/) const { return false; }
  // After characters, or a raw-text block (the text of a script or style), went into `parent`.
  virtual void text_added(xmlNode* /*parent*/, bool /*raw_block*/) {}
  // After the element `element` was made, with its attributes, and linked into the tree.
  virtual void element_started(xmlNode* /*element*/) {}

  // Stops reading after the event being handled.
  void stop();

 private:
  friend struct HtmlStreamEvents;
  htmlParserCtxt* ctxt_ = nullptr;
  xmlSAXHandler tree_builder_{};
};

}  // namespace varrowen
