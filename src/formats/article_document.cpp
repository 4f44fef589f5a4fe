#include "formats/article_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/uri.h>
#include <openssl/sha.h>

#include <array>
#include <climits>
#include <map>
#include <stdexcept>
#include <variant>

#include "core/ascii.h"
#include "formats/code_blocks.h"
#include "formats/html_node.h"
#include "formats/image_type.h"
#include "formats/page_math.h"
#include "text/base64.h"
#include "web/libxml_ready.h"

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
constexpr std::array kImageAttributesDropped = {"srcset",         "sizes",         "loading",
                                                "data-src",       "data-original", "data-lazy-src",
                                                "data-actualsrc", "data-srcset"};
constexpr const char* kImageMark = "data-varrowen-image";

struct XmlFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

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

xmlNode* find_article_root(xmlDoc* doc) {
  xmlNode* top = xmlDocGetRootElement(doc);
  if (!top) return nullptr;
  // The reader view's article: its body (the headline is the title each format writes).
  if (hn::has_class(top, "varrowen-reader")) {
    const auto body = hn::elements(top, [](const xmlNode* node) {
      return hn::attribute(node, "id") == "varrowen-article-body";
    });
    if (!body.empty()) return body.front();
  }
  if (hn::has_class(top, "varrowen-article")) {
    const auto body = hn::elements(
        top, [](const xmlNode* node) { return hn::attribute(node, "id") == "article_content"; });
    if (!body.empty()) return body.front();
  }
  const auto body =
      hn::elements(top, [](const xmlNode* node) { return hn::is_element(node, "body"); });
  return body.empty() ? top : body.front();
}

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
    const std::size_t start = at;
    while (at < srcset.size() && !blank(srcset[at])) ++at;
    std::string_view address = srcset.substr(start, at - start);
    const bool ends_candidate = address.ends_with(',');
    while (address.ends_with(',')) address.remove_suffix(1);
    if (!address.empty()) found.emplace_back(address);
    if (ends_candidate) continue;
    int depth = 0;  // a comma inside parentheses does not end the descriptors
    for (; at < srcset.size() && (srcset[at] != ',' || depth > 0); ++at) {
      if (srcset[at] == '(') ++depth;
      if (srcset[at] == ')' && depth > 0) --depth;
    }
  }
  return found;
}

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
      if (!href.starts_with("#")) hn::set_attribute(node, "href", absolute_address(href, base));
    }
  }
}

bool keeps_attribute(std::string_view element, std::string_view attribute) {
  if (element == "a") return attribute == "href" || attribute == "title";
  if (element == "img") return attribute == "src" || attribute == "alt" || attribute == "title";
  if (element == "pre" || element == "code" || element == "span") return attribute == "class";
  if (element == "td" || element == "th") return attribute == "colspan" || attribute == "rowspan";
  if (element == "ol") return attribute == "start";
  if (element == "script") return attribute == "type";
  return false;
}

bool in_mathml(const xmlNode* node) {
  return hn::is_element(node, "math") ||
         hn::ancestor(const_cast<xmlNode*>(node), nullptr,
                      [](const xmlNode* up) { return hn::is_element(up, "math"); });
}

bool is_img(const xmlNode* node) {
  return hn::is_element(node, "img");
}

// The addresses an <img> names. `named`: its src, its lazy-loading attributes, then what the
// page offers besides (a <picture>'s sources, then the image's own srcset); `tried`, in the
// order the browser chooses: what the page offers first.
struct ImageAddresses {
  std::vector<std::string> named;
  std::vector<std::string> tried;
};

ImageAddresses image_addresses(xmlNode* img, xmlNode* root) {
  ImageAddresses addresses;
  addresses.named = {hn::attribute(img, "src")};
  for (const char* lazy : kLazyAttributes) addresses.named.push_back(hn::attribute(img, lazy));
  std::vector<std::string> offered;
  if (xmlNode* picture = hn::ancestor(img, root, is_picture)) {
    for (const xmlNode* source : hn::elements(picture, is_picture_source)) {
      for (auto& address : srcset_addresses(hn::attribute(source, "srcset")))
        offered.push_back(std::move(address));
    }
  }
  for (auto& address : srcset_addresses(hn::attribute(img, "srcset")))
    offered.push_back(std::move(address));
  addresses.tried = offered;
  addresses.tried.insert(addresses.tried.end(), addresses.named.begin(), addresses.named.end());
  addresses.named.insert(addresses.named.end(), offered.begin(), offered.end());
  return addresses;
}

// Where an image stays on the web: the first real address it names, made absolute; else its src
// as written (a data: address, or nothing).
std::string remote_address(const ImageAddresses& addresses, const std::string& base) {
  for (const auto& address : addresses.named) {
    if (!address.empty() && !starts_with_no_case(address, "data:"))
      return absolute_address(address, base);
  }
  return addresses.named.front();
}

// Why an image stays a web address.
enum class StaysRemote { not_received, not_image, too_large, past_bounds };

// Matches the <img> elements of an article, one at a time, with the bytes the browser received
// (or those of a data: address), keeping each distinct image once within the bounds.
class ImageMatcher {
 public:
  ImageMatcher(const CapturedPage& page, const ImageBounds& bounds,
               std::vector<StoredImage>& images, std::vector<std::unique_ptr<std::string>>& decoded)
      : page_(page), bounds_(bounds), images_(images), decoded_(decoded) {
    for (const auto& image : page.images) {
      received_.emplace(image.address, &image);
      received_.emplace(absolute_address(image.address, page.url), &image);
    }
  }

  // Leaves `img` with the address it stays at on the web as its src, and the index of its
  // stored image as our mark when it was kept.
  void match(xmlNode* img, xmlNode* root) {
    const ImageAddresses addresses = image_addresses(img, root);
    const auto bytes = bytes_of(addresses);
    const std::string remote = remote_address(addresses, page_.url);
    for (const char* name : kImageAttributesDropped) hn::remove_attribute(img, name);
    // An image that names no address at all is left as it is.
    if (!bytes && remote.empty()) return;
    const auto kept = bytes ? keep(*bytes) : StaysRemote::not_received;
    hn::set_attribute(img, "src", remote);  // where it stays should a format not hold it
    if (const auto* why = std::get_if<StaysRemote>(&kept)) {
      ++remote_[static_cast<std::size_t>(*why)];
    } else {
      hn::set_attribute(img, kImageMark, std::to_string(std::get<std::size_t>(kept)));
    }
  }

  // One line about the images that stay web addresses, without the address of any; empty when
  // there are none.
  std::string note() const {
    std::size_t count = 0;
    for (const std::size_t each : remote_) count += each;
    if (count == 0) return {};
    std::string note =
        std::to_string(count) + (count == 1 ? " image stays" : " images stay") + " a web address:";
    const auto part = [&](StaysRemote why, const std::string& words) {
      if (const std::size_t n = remote_[static_cast<std::size_t>(why)])
        note += " " + std::to_string(n) + " " + words + ",";
    };
    part(StaysRemote::not_received, "not received");
    part(StaysRemote::not_image, "not an image");
    part(StaysRemote::too_large, "over " + std::to_string(bounds_.each_bytes >> 20) + " MiB");
    part(StaysRemote::past_bounds, "past " + std::to_string(bounds_.count) + " images or " +
                                       std::to_string(bounds_.total_bytes >> 20) + " MiB a page");
    note.pop_back();
    return note;
  }

 private:
  // The bytes of the first address tried that the browser received, else those of a data: src.
  std::optional<std::string_view> bytes_of(const ImageAddresses& addresses) {
    for (const auto& address : addresses.tried) {
      if (address.empty()) continue;
      if (auto it = received_.find(address); it != received_.end()) return it->second->bytes;
      if (auto it = received_.find(absolute_address(address, page_.url)); it != received_.end())
        return it->second->bytes;
    }
    if (auto decoded = data_address_bytes(addresses.named.front())) {
      decoded_.push_back(std::make_unique<std::string>(std::move(*decoded)));
      return *decoded_.back();
    }
    return std::nullopt;
  }

  // The index of the stored image with these bytes (stored now, if they are new), or why they
  // stay on the web.
  std::variant<std::size_t, StaysRemote> keep(std::string_view bytes) {
    const auto type = sniff_image_type(bytes);
    if (!type) return StaysRemote::not_image;
    if (bytes.size() > bounds_.each_bytes) return StaysRemote::too_large;
    const std::string name = hex_sha256(bytes) + "." + std::string(type->extension);
    if (auto it = stored_.find(name); it != stored_.end()) return it->second;
    if (images_.size() >= bounds_.count || total_ + bytes.size() > bounds_.total_bytes)
      return StaysRemote::past_bounds;
    total_ += bytes.size();
    stored_.emplace(name, images_.size());
    images_.push_back({name, type->mime, bytes});
    return images_.size() - 1;
  }

  const CapturedPage& page_;
  const ImageBounds& bounds_;
  std::vector<StoredImage>& images_;
  std::vector<std::unique_ptr<std::string>>& decoded_;
  std::map<std::string, const CapturedImage*, std::less<>> received_;  // by address
  std::map<std::string, std::size_t, std::less<>> stored_;  // file name -> index in images_
  std::size_t total_ = 0;
  std::array<std::size_t, 4> remote_{};  // by StaysRemote
};

// Each image's src as the format holds it: the address `options` give a stored image, else a
// link in its place or its web address as it is.
void place_images(xmlDoc* doc, xmlNode* copy, const std::vector<StoredImage>& images,
                  const ArticleHtmlOptions& options) {
  for (xmlNode* img : hn::elements(copy, is_img)) {
    std::optional<std::string> local;
    if (hn::has_attribute(img, kImageMark)) {
      const std::size_t index = std::stoul(hn::attribute(img, kImageMark));
      hn::remove_attribute(img, kImageMark);
      if (options.image_address) local = options.image_address(images.at(index));
    }
    if (local) {
      hn::set_attribute(img, "src", *local);
    } else if (options.remote_images_as_links) {
      xmlNode* link = hn::new_element(doc, "a");
      hn::set_attribute(link, "href", hn::attribute(img, "src"));
      const std::string alt = hn::attribute(img, "alt");
      xmlAddChild(link, hn::new_text(doc, alt.empty() ? "[图片]" : "[" + alt + "]"));
      hn::replace(img, link);
    }
  }
}

// The formulas' TeX in plain view, "\(…\)" inline and "\[…\]" on a line of its own.
void show_math_as_text(xmlDoc* doc, xmlNode* copy) {
  for (xmlNode* script : hn::elements(copy, is_math_script)) {
    const bool display = hn::attribute(script, "type").find("display") != std::string::npos;
    xmlNode* shown = hn::new_element(doc, "span");
    hn::set_attribute(shown, "class", display ? "math display" : "math inline");
    if (display) hn::set_attribute(shown, "style", "display:block;margin:0.5em 0");
    const std::string tex = hn::text(script);
    xmlAddChild(shown, hn::new_text(doc, display ? "\\[" + tex + "\\]" : "\\(" + tex + "\\)"));
    hn::replace(script, shown);
  }
}

void shift_headings(xmlNode* copy, int shift) {
  for (xmlNode* heading : hn::elements(copy, [](const xmlNode* node) {
         const auto name = hn::name(node);
         return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
       })) {
    const int level = std::min(6, (hn::name(heading)[1] - '0') + shift);
    const std::string name = "h" + std::to_string(level);
    xmlNodeSetName(heading, reinterpret_cast<const xmlChar*>(name.c_str()));
  }
}

// Only what a converter reads is left (keeps_attribute()).
void make_bare(xmlNode* copy) {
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

}  // namespace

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
  if (page.html.size() > INT_MAX) throw std::runtime_error("page too large");
  libxml_ready();
  doc_.reset(htmlReadMemory(
      page.html.data(), static_cast<int>(page.html.size()), nullptr, "UTF-8",
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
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
  make_attributes_safe(root_, page.url);
  match_images(page, bounds);
  // A <picture>'s <source> offers other addresses of its image; the <img> now holds the one
  // the browser showed. The parser, which does not know <source> for empty, puts what follows
  // it inside it (the <img> among it): that stays.
  for (xmlNode* node : hn::elements(root_, is_picture_source)) hn::unwrap(node);
}

ArticleDocument::~ArticleDocument() = default;

void ArticleDocument::match_images(const CapturedPage& page, const ImageBounds& bounds) {
  ImageMatcher matcher(page, bounds, images_, decoded_);
  for (xmlNode* img : hn::elements(root_, is_img)) matcher.match(img, root_);
  image_note_ = matcher.note();
}

std::string ArticleDocument::html(const ArticleHtmlOptions& options) const {
  xmlDoc* doc = doc_.get();
  xmlNode* copy = xmlDocCopyNode(root_, doc, 1);
  if (!copy) throw std::bad_alloc();
  struct FreeNode {
    void operator()(xmlNode* node) const { xmlFreeNode(node); }
  };
  const std::unique_ptr<xmlNode, FreeNode> owned(copy);

  place_images(doc, copy, images_, options);
  if (options.math == MathForm::tex_text) show_math_as_text(doc, copy);
  if (options.heading_shift > 0) shift_headings(copy, options.heading_shift);
  if (options.bare) make_bare(copy);
  return hn::inner_html(doc, copy);
}

}  // namespace varrowen
