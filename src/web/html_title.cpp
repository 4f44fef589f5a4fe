#include "web/html_title.h"

#include <libxml/tree.h>

#include "web/html_stream.h"

namespace varrowen {

namespace {

bool is_title_element(const xmlNode* node) {
  return node && node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
         xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("title"));
}

bool is_text_node(const xmlNode* node) {
  return node && node->type == XML_TEXT_NODE &&
         xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("text"));
}

// Watches for the first text node of a title. Any event but more characters ends the text node
// the characters went into, so a pending title text is then complete: it is taken and reading
// stops.
class TitleScan final : public HtmlStream {
 public:
  std::optional<std::string> title;

  // A title text at the very end of the page.
  void finish() { finish_candidate(); }

 private:
  xmlNode* candidate_ = nullptr;  // a title's first text node, still growing

  bool finish_candidate() {
    if (!candidate_) return false;
    const xmlChar* content = candidate_->content;
    title = content ? reinterpret_cast<const char*>(content) : "";
    candidate_ = nullptr;
    stop();
    return true;
  }

  bool stop_before_event() override { return finish_candidate(); }
  bool keeps_text_in(const xmlNode* parent) const override { return is_title_element(parent); }

  void text_added(xmlNode* parent, bool raw_block) override {
    if (candidate_ || !is_title_element(parent) || !parent->last) return;
    // A raw-text block is a text node for "text()" as well.
    if (raw_block
            ? parent->last->type == XML_CDATA_SECTION_NODE || parent->last->type == XML_TEXT_NODE
            : is_text_node(parent->last))
      candidate_ = parent->last;
  }
};

}  // namespace

std::optional<std::string> first_title_text(std::string_view utf8_html) {
  TitleScan scan;
  scan.read(utf8_html);
  scan.finish();
  return scan.title;
}

}  // namespace varrowen
