/*
 * Turns a captured web page into article HTML that other formats can take in. The constructor
 * parses the page once, picks the article's root and works through the tree in a fixed order:
 * formulas, dropped elements, code blocks, attributes, images. match_images() ties img elements to
 * the bytes received, lists the distinct files in images_ and leaves each one's index on the
 * element as a mark. html() resolves those marks on a copy of the tree and applies the caller's
 * options there, so one document can be written several times in different forms.
 */
#include "web/article_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/uri.h>
#include <openssl/sha.h>

#include <array>
#include <climits>
#include <map>
#include <stdexcept>

#include "core/ascii.h"
#include "text/base64.h"
#include "web/code_blocks.h"
#include "web/html_node.h"
#include "web/image_type.h"
#include "web/libxml_ready.h"
#include "web/page_math.h"

namespace varrowen {

namespace hn = html_node;

namespace {

// What a saved article never needs and a page without scripts or network must not hold.
constexpr std::array kDropped = {"script",   "noscript", "style", "link",     "meta",
                                 "template", "iframe",   "frame", "frameset", "object",
                                 "embed",    "applet",   "base",  "head",     "title"};
// Where the address of an image that loads late is kept until a script moves it to src.
constexpr std::array kLazyAttributes = {"data-src", "data-original", "data-lazy-src",
                                        "data-actualsrc"};
// Taken off once match_images() has settled src: a browser would prefer a srcset to it, and a lazy
// address has no further use.
constexpr std::array kImageAttributesDropped = {"srcset",         "sizes",         "loading",
                                                "data-src",       "data-original", "data-lazy-src",
                                                "data-actualsrc", "data-srcset"};
// Holds an index into images_ between match_images() and html(), which removes it again before
// writing.
constexpr const char* kImageMark = "data-varrowen-image";

struct XmlFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// Resolves an address against the page's own; one that libxml2 cannot combine comes back
// unchanged, so callers need no error path.
std::string absolute_address(const std::string& address, const std::string& base) {
  std::unique_ptr<xmlChar, XmlFree> built(
      xmlBuildURI(reinterpret_cast<const xmlChar*>(address.c_str()),
                  reinterpret_cast<const xmlChar*>(base.c_str())));
  return built ? reinterpret_cast<const char*>(built.get()) : address;
}

bool is_script_address(std::string_view address) {
  return starts_with_no_case(trim(address), "javascript:") ||
         starts_with_no_case(trim(address), "vbscript:");
}

// MathJax's TeX scripts are data, not code. They are the one kind of script that drop_unsafe()
// spares, and html() finds the formulas by this same test.
bool is_math_script(const xmlNode* node) {
  return hn::is_element(node, "script") &&
         ascii_lower(hn::attribute(node, "type")).starts_with("math/tex");
}

// The attribute names of an element.
std::vector<std::string> attribute_names(const xmlNode* node) {
  std::vector<std::string> names;
  for (const xmlAttr* a = node->properties; a; a = a->next) {
    names.emplace_back(reinterpret_cast<const char*>(a->name));
  }
  return names;
}

// Uses the first 16 of the digest's 32 bytes, two hex digits each: the byte 0xAF adds "af", and
// the name comes to 32 digits.
std::string hex_sha256(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // 128 bits: no two images of a page, or of a book, share a name by chance.
  for (std::size_t i = 0; i < 16; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// The bytes of a base64 data: address ("data:image/png;base64,...").
std::optional<std::string> data_address_bytes(std::string_view address) {
  if (!starts_with_no_case(address, "data:")) return std::nullopt;
  const std::size_t comma = address.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  if (ascii_lower(address.substr(0, comma)).find(";base64") == std::string::npos)
    return std::nullopt;
  return decode_base64(address.substr(comma + 1));
}

// Prefers the marked article's content element, then the body, then the top element whatever it
// is. Null comes back only for a document without a root element, which the constructor then
// supplies.
xmlNode* find_article_root(xmlDoc* doc) {
  xmlNode* top = xmlDocGetRootElement(doc);
  if (!top) return nullptr;
  if (hn::has_class(top, "varrowen-article")) {
    const auto body = hn::elements(
        top, [](const xmlNode* node) { return hn::attribute(node, "id") == "article_content"; });
    if (!body.empty()) return body.front();
  }
  const auto body =
      hn::elements(top, [](const xmlNode* node) { return hn::is_element(node, "body"); });
  return body.empty() ? top : body.front();
}

// Matches can lie inside one another, such as a style within a head. Only the outermost are
// removed, since their contents go with them and must not be removed a second time.
void drop_unsafe(xmlNode* root) {
  const auto dropped = hn::outermost(hn::elements(root,
                                                  [](const xmlNode* node) {
                                                    if (is_math_script(node)) return false;
                                                    for (const char* name : kDropped) {
                                                      if (hn::is_element(node, name)) return true;
                                                    }
                                                    return false;
                                                  }),
                                     root);
  for (xmlNode* node : dropped) hn::remove(node);
}

bool is_picture(const xmlNode* node) {
  return hn::is_element(node, "picture");
}

// A <source> of a <picture>, which the parser may have nested in the one before it.
bool is_picture_source(const xmlNode* node) {
  return hn::is_element(node, "source") &&
         hn::ancestor(const_cast<xmlNode*>(node), nullptr, is_picture) != nullptr;
}

// The addresses a srcset attribute offers ("a.png 1x, b.png 2x"), in its order: each
// candidate is an address up to a blank, then descriptors up to a comma.
std::vector<std::string> srcset_addresses(std::string_view srcset) {
  const auto blank = [](char c) { return kAsciiBlanks.find(c) != std::string_view::npos; };
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < srcset.size()) {
    while (at < srcset.size() && (blank(srcset[at]) || srcset[at] == ',')) ++at;
    // An address runs up to a blank, so commas inside it stay. Only commas at its end are taken
    // off, and they also end the candidate: in "a.png, b.png 2x" the first has no descriptors, and
    // skipping on to the next comma would lose b.png.
    const std::size_t start = at;
    while (at < srcset.size() && !blank(srcset[at])) ++at;
    std::string_view address = srcset.substr(start, at - start);
    const bool ends_candidate = address.ends_with(',');
    while (address.ends_with(',')) address.remove_suffix(1);
    if (!address.empty()) found.emplace_back(address);
    if (ends_candidate) continue;
    int depth = 0;  // a comma inside parentheses does not end the descriptors
    // Stops on the comma, which the start of the next round skips.
    for (; at < srcset.size() && (srcset[at] != ',' || depth > 0); ++at) {
      if (srcset[at] == '(') ++depth;
      if (srcset[at] == ')' && depth > 0) --depth;
    }
  }
  return found;
}

// Must run before match_images(), which sets marks of its own that this would remove. Names are
// compared in lower case, but attributes are read and removed under the spelling they have in the
// tree.
void make_attributes_safe(xmlNode* root, const std::string& base) {
  for (xmlNode* node : hn::elements(root, [](const xmlNode*) { return true; })) {
    for (const auto& name : attribute_names(node)) {
      const std::string lower = ascii_lower(name);
      // The page's own copy of our image mark would pass for one.
      if (lower.starts_with("on") || lower == "srcdoc" || lower == "formaction" ||
          lower == kImageMark ||
          ((lower == "href" || lower == "src" || lower == "action" || lower == "xlink:href") &&
           is_script_address(hn::attribute(node, name.c_str())))) {
        hn::remove_attribute(node, name.c_str());
      }
    }
    if (hn::is_element(node, "a") && hn::has_attribute(node, "href")) {
      const std::string href = hn::attribute(node, "href");
      // A link to a fragment points within the article and has to keep working there, so it is not
      // tied to the page's address.
      if (!href.starts_with("#")) hn::set_attribute(node, "href", absolute_address(href, base));
    }
  }
}

// The complete list of what bare output keeps; an element not named here loses all its attributes.
// The type of a script stays because it alone marks a formula and tells display from inline.
bool keeps_attribute(std::string_view element, std::string_view attribute) {
  if (element == "a") return attribute == "href" || attribute == "title";
  if (element == "img") return attribute == "src" || attribute == "alt" || attribute == "title";
  if (element == "pre" || element == "code" || element == "span") return attribute == "class";
  if (element == "td" || element == "th") return attribute == "colspan" || attribute == "rowspan";
  if (element == "ol") return attribute == "start";
  if (element == "script") return attribute == "type";
  return false;
}

// True for the math element itself and for whatever lies inside it. Bare output leaves these
// attributes alone.
bool in_mathml(const xmlNode* node) {
  return hn::is_element(node, "math") ||
         hn::ancestor(const_cast<xmlNode*>(node), nullptr,
                      [](const xmlNode* up) { return hn::is_element(up, "math"); });
}

}  // namespace

// Goes character by character and never rereads its own output, so an ampersand it writes is not
// escaped again. Text that is already escaped does gain a second layer: "&lt;" becomes "&amp;lt;".
std::string html_escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

void ArticleDocument::Free::operator()(_xmlDoc* doc) const {
  xmlFreeDoc(doc);
}

ArticleDocument::ArticleDocument(const CapturedPage& page, const ImageBounds& bounds) {
  // htmlReadMemory() takes the size as an int, so a larger page would be given a wrong length by
  // the cast below.
  if (page.html.size() > INT_MAX) throw std::runtime_error("page too large");
  libxml_ready();
  doc_.reset(htmlReadMemory(
      page.html.data(), static_cast<int>(page.html.size()), nullptr, "UTF-8",
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
  // A page from which the parser makes no document, such as an empty one, is treated as an empty
  // article rather than as an error.
  if (!doc_) doc_.reset(htmlNewDocNoDtD(nullptr, nullptr));
  if (!doc_) throw std::bad_alloc();
  root_ = find_article_root(doc_.get());
  if (!root_) {
    root_ = hn::new_element(doc_.get(), "body");
    xmlDocSetRootElement(doc_.get(), root_);
  }
  normalise_math(doc_.get(), root_);  // before the scripts go: MathJax 2 keeps TeX in one
  drop_unsafe(root_);
  normalise_code_blocks(doc_.get(), root_);
  // The page's own image marks go here, so that each mark html() meets later was set by
  // match_images() and is a valid index.
  make_attributes_safe(root_, page.url);
  match_images(page, bounds);
  // A <picture>'s <source> offers other addresses of its image; the <img> now holds the one
  // the browser showed. The parser, which does not know <source> for empty, puts what follows
  // it inside it (the <img> among it): that stays.
  for (xmlNode* node : hn::elements(root_, is_picture_source)) hn::unwrap(node);
}

ArticleDocument::~ArticleDocument() = default;

// Decides for each img whether its bytes are kept as a file or it stays a web address. Either way
// src ends up as the web address where there is one; a kept image carries the mark in addition.
// The picture sources must still be in the tree, as their srcset is read here.
void ArticleDocument::match_images(const CapturedPage& page, const ImageBounds& bounds) {
  std::map<std::string, const CapturedImage*, std::less<>> received;
  for (const auto& image : page.images) {
    // Each image is listed as the browser reported it and in absolute form. emplace() keeps the
    // first entry, so a later image under the same address does not replace an earlier one.
    received.emplace(image.address, &image);
    received.emplace(absolute_address(image.address, page.url), &image);
  }
  std::map<std::string, std::size_t, std::less<>> stored;  // file name -> index in images_
  std::size_t total = 0;
  std::size_t missing = 0, not_image = 0, too_large = 0, past_bounds = 0;

  for (xmlNode* img :
       hn::elements(root_, [](const xmlNode* node) { return hn::is_element(node, "img"); })) {
    std::vector<std::string> addresses = {hn::attribute(img, "src")};
    for (const char* lazy : kLazyAttributes) addresses.push_back(hn::attribute(img, lazy));
    // What the browser chooses first where the page offers it: a <picture>'s sources, then
    // the image's own srcset, over its src.
    std::vector<std::string> offered;
    if (xmlNode* picture = hn::ancestor(img, root_, is_picture)) {
      for (const xmlNode* source : hn::elements(picture, is_picture_source)) {
        for (auto& address : srcset_addresses(hn::attribute(source, "srcset")))
          offered.push_back(std::move(address));
      }
    }
    for (auto& address : srcset_addresses(hn::attribute(img, "srcset")))
      offered.push_back(std::move(address));
    // Two orders of the same addresses: the bytes are sought under the srcset candidates first,
    // while the address written for the web is sought from src and the lazy attributes first.
    std::vector<std::string> tried = offered;
    tried.insert(tried.end(), addresses.begin(), addresses.end());
    addresses.insert(addresses.end(), offered.begin(), offered.end());
    std::string_view bytes;
    bool found = false;
    for (const auto& address : tried) {
      if (address.empty()) continue;
      if (auto it = received.find(address); it != received.end()) {
        bytes = it->second->bytes;
        found = true;
        break;
      }
      if (auto it = received.find(absolute_address(address, page.url)); it != received.end()) {
        bytes = it->second->bytes;
        found = true;
        break;
      }
    }
    if (!found) {
      // Only src is considered for inline data, and only when none of the addresses was received.
      if (auto decoded = data_address_bytes(addresses.front())) {
        // Each string has its own allocation because images_ keeps views of the bytes: were the
        // strings held directly, a growing vector would move them, and the characters of a short
        // one move with it.
        decoded_.push_back(std::make_unique<std::string>(std::move(*decoded)));
        bytes = *decoded_.back();
        found = true;
      }
    }
    // Where it stays on the web: its real address, made absolute.
    std::string remote;
    for (const auto& address : addresses) {
      if (!address.empty() && !starts_with_no_case(address, "data:")) {
        remote = absolute_address(address, page.url);
        break;
      }
    }
    // Nothing but data: addresses or empty ones were found, so src stays as it was, possibly
    // empty.
    if (remote.empty()) remote = addresses.front();
    for (const char* name : kImageAttributesDropped) hn::remove_attribute(img, name);

    const auto keep_remote = [&](std::size_t& count) {
      ++count;
      hn::set_attribute(img, "src", remote);
    };
    if (!found) {
      // An img without any address is neither changed nor counted, as there is nothing on the web
      // for it to point to.
      if (!remote.empty()) keep_remote(missing);
      continue;
    }
    // The type comes from the bytes themselves, so an error page sent in place of an image is told
    // apart, and the file's extension matches its content.
    const auto type = sniff_image_type(bytes);
    if (!type) {
      keep_remote(not_image);
      continue;
    }
    if (bytes.size() > bounds.each_bytes) {
      keep_remote(too_large);
      continue;
    }
    const std::string name = hex_sha256(bytes) + "." + std::string(type->extension);
    // Looked up before the bounds are checked: a repeated image costs no further space and is
    // still accepted when the page's limits are reached.
    auto it = stored.find(name);
    if (it == stored.end()) {
      // Passing over one image does not end the search. With 95 MiB kept of 100, an image of 10
      // MiB stays on the web, but a later one of 3 MiB is still stored.
      if (images_.size() >= bounds.count || total + bytes.size() > bounds.total_bytes) {
        keep_remote(past_bounds);
        continue;
      }
      total += bytes.size();
      // The size before push_back() is the index the new image gets, so the two lines must stay
      // together and in this order.
      it = stored.emplace(name, images_.size()).first;
      images_.push_back({name, type->mime, bytes});
    }
    // Where it stays should a format not hold it.
    hn::set_attribute(img, "src", remote);
    hn::set_attribute(img, kImageMark, std::to_string(it->second));
  }

  // Counts img elements, not distinct images: one missing picture shown twice counts as two. A
  // typical note reads "3 images stay a web address: 2 not received, 1 over 20 MiB".
  const std::size_t remote = missing + not_image + too_large + past_bounds;
  if (remote == 0) return;
  image_note_ =
      std::to_string(remote) + (remote == 1 ? " image stays" : " images stay") + " a web address:";
  const auto part = [this](std::size_t count, const std::string& why) {
    if (count) image_note_ += " " + std::to_string(count) + " " + why + ",";
  };
  part(missing, "not received");
  part(not_image, "not an image");
  part(too_large, "over " + std::to_string(bounds.each_bytes >> 20) + " MiB");
  part(past_bounds, "past " + std::to_string(bounds.count) + " images or " +
                        std::to_string(bounds.total_bytes >> 20) + " MiB a page");
  // Each part ends in a comma, and with a count above zero at least one part was written, so this
  // takes off the last comma.
  image_note_.pop_back();
}

std::string ArticleDocument::html(const ArticleHtmlOptions& options) const {
  xmlDoc* doc = doc_.get();
  // A deep copy, since everything below edits the tree; root_ has to keep its marks and formulas
  // for the next call. The copy is never linked into the document, so freeing the document would
  // not free it and it needs an owner here.
  xmlNode* copy = xmlDocCopyNode(root_, doc, 1);
  if (!copy) throw std::bad_alloc();
  struct FreeNode {
    void operator()(xmlNode* node) const { xmlFreeNode(node); }
  };
  const std::unique_ptr<xmlNode, FreeNode> owned(copy);

  for (xmlNode* img :
       hn::elements(copy, [](const xmlNode* node) { return hn::is_element(node, "img"); })) {
    std::optional<std::string> local;
    if (hn::has_attribute(img, kImageMark)) {
      const std::size_t index = std::stoul(hn::attribute(img, kImageMark));
      hn::remove_attribute(img, kImageMark);
      // Without a callback, or when it returns nothing, the image is treated like one that was
      // never stored, and its src already holds the web address.
      if (options.image_address) local = options.image_address(images_.at(index));
    }
    if (local) {
      hn::set_attribute(img, "src", *local);
    } else if (options.remote_images_as_links) {
      xmlNode* link = hn::new_element(doc, "a");
      hn::set_attribute(link, "href", hn::attribute(img, "src"));
      const std::string alt = hn::attribute(img, "alt");
      // The alternative text stands in for the picture, in brackets: "cat" is shown as "[cat]".
      xmlAddChild(link, hn::new_text(doc, alt.empty() ? "[图片]" : "[" + alt + "]"));
      hn::replace(img, link);
    }
  }
  if (options.math == MathForm::tex_text) {
    for (xmlNode* script : hn::elements(copy, is_math_script)) {
      // MathJax marks a displayed formula in the type, as in "math/tex; mode=display"; without
      // that word it is inline.
      const bool display = hn::attribute(script, "type").find("display") != std::string::npos;
      xmlNode* shown = hn::new_element(doc, "span");
      hn::set_attribute(shown, "class", display ? "math display" : "math inline");
      if (display) hn::set_attribute(shown, "style", "display:block;margin:0.5em 0");
      const std::string tex = hn::text(script);
      xmlAddChild(shown, hn::new_text(doc, display ? "\\[" + tex + "\\]" : "\\(" + tex + "\\)"));
      hn::replace(script, shown);
    }
  }
  // Headings are listed before any is renamed, so each is shifted once. At a shift of 2, h1
  // becomes h3, while h5 would be h7 and is held at h6. The digit test keeps hr out.
  if (options.heading_shift > 0) {
    for (xmlNode* heading : hn::elements(copy, [](const xmlNode* node) {
           const auto name = hn::name(node);
           return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
         })) {
      const int level = std::min(6, (hn::name(heading)[1] - '0') + options.heading_shift);
      const std::string name = "h" + std::to_string(level);
      xmlNodeSetName(heading, reinterpret_cast<const xmlChar*>(name.c_str()));
    }
  }
  // Runs last so that it also strips what the steps above added, such as the class and style on a
  // formula's span. The TeX delimiters still tell display from inline then.
  if (options.bare) {
    for (xmlNode* node : hn::elements(copy, [](const xmlNode*) { return true; })) {
      if (in_mathml(node)) continue;
      const std::string element(hn::name(node));
      for (const auto& name : attribute_names(node)) {
        if (!keeps_attribute(element, name)) hn::remove_attribute(node, name.c_str());
      }
      // A class stays only where it names a code block's language (every <pre> is one that
      // normalise_code_blocks() made).
      if (element == "code" && !hn::attribute(node, "class").starts_with("language-"))
        hn::remove_attribute(node, "class");
      if (element == "span") hn::remove_attribute(node, "class");
      // A converter writes a code block without a language indented, not fenced.
      if (element == "pre" && !hn::has_attribute(node, "class"))
        hn::set_attribute(node, "class", "text");
    }
  }
  return hn::inner_html(doc, copy);
}

}  // namespace varrowen
