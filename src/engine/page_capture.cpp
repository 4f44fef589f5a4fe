#include "engine/page_capture.h"

#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "text/base64.h"

namespace varrowen {

using json = nlohmann::json;

namespace {

// The document and what is read from it, or {tooLarge: true}. Image addresses are the
// browser's own absolute ones, each once, in the order of the document.
constexpr const char* kCaptureScript =
    "(function (limit) {"
    "  var root = document.documentElement;"
    "  var html = root ? root.outerHTML : '';"
    "  if (html.length > limit) return {tooLarge: true};"
    "  var seen = {}, images = [];"
    "  for (var i = 0; i < document.images.length; ++i) {"
    "    var address = document.images[i].currentSrc || document.images[i].src;"
    "    if (address && !seen[address] && /^https?:/i.test(address)) {"
    "      seen[address] = true;"
    "      images.push(address);"
    "    }"
    "  }"
    "  var reader = document.getElementById('varrowen-reader');"
    "  function said(name) { return reader ? reader.getAttribute(name) || '' : ''; }"
    "  return {html: html, images: images, reader: !!reader,"
    "          byline: said('data-varrowen-byline'),"
    "          articlePublished: said('data-varrowen-published'),"
    "          siteName: said('data-varrowen-site')};"
    "})(";

// Gives an empty string for a missing key, a value of another type, or an `object` that is no JSON
// object at all, so callers need not check the shape of an answer first.
std::string text_at(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The frame each image resource of the page came in, by its address.
void image_resources(const json& tree, std::vector<std::pair<std::string, std::string>>& found,
                     int depth) {
  // Frames nest as deep as the page makes them: a bound keeps a hostile page from our stack.
  constexpr int kMaxFrameDepth = 8;
  // The main frame is depth 0, so nine levels are read; a frame at depth 9 is left out with all
  // below it.
  if (depth > kMaxFrameDepth || !tree.is_object()) return;
  const auto frame = tree.find("frame");
  if (frame == tree.end() || !frame->is_object()) return;
  const std::string frame_id = text_at(*frame, "id");
  if (const auto resources = tree.find("resources");
      resources != tree.end() && resources->is_array()) {
    for (const json& resource : *resources) {
      if (resource.is_object() && text_at(resource, "type") == "Image")
        found.emplace_back(text_at(resource, "url"), frame_id);
    }
  }
  if (const auto children = tree.find("childFrames");
      children != tree.end() && children->is_array()) {
    for (const json& child : *children) image_resources(child, found, depth + 1);
  }
}

// What the capture script returned. Throws AttemptFailed when it returned nothing or found the
// document too large.
const json& captured_value(const json& evaluated) {
  const auto result = evaluated.find("result");
  if (result != evaluated.end() && result->is_object()) {
    const auto found = result->find("value");
    if (found != result->end() && found->is_object()) {
      if (found->value("tooLarge", false)) throw AttemptFailed("the page's document is too large");
      return *found;
    }
  }
  throw AttemptFailed("the page's document could not be read");
}

// The addresses of the images the page shows, as many as may be kept.
std::set<std::string> shown_images(const json& value, std::size_t count) {
  std::set<std::string> wanted;
  if (const auto images = value.find("images"); images != value.end() && images->is_array()) {
    for (const json& address : *images) {
      if (wanted.size() >= count) break;
      if (address.is_string()) wanted.insert(address.get<std::string>());
    }
  }
  return wanted;
}

// The bytes of an image as the browser holds them: none when they are not whole, or when there
// are none or more than the bound; `refused` when the browser said it holds none of it.
struct HeldImage {
  std::optional<std::string> bytes;
  bool refused = false;
};

HeldImage held_image(DevToolsPipe& pipe, const std::string& session, const std::string& frame,
                     const std::string& address, std::size_t each_bytes,
                     DevToolsPipe::Clock::time_point deadline) {
  json content;
  try {
    content = pipe.call("Page.getResourceContent", {{"frameId", frame}, {"url", address}}, session,
                        deadline);
  } catch (const DevToolsRefused&) {
    return {std::nullopt, true};
  }
  const std::string data = text_at(content, "content");
  // Base64 holds three bytes in four characters; the bound is judged before decoding.
  if (data.size() / 4 * 3 > each_bytes) return {};
  std::string bytes = data;
  if (content.value("base64Encoded", false)) {
    auto decoded = decode_base64(data);
    if (!decoded) return {};
    bytes = std::move(*decoded);
  }
  if (bytes.empty() || bytes.size() > each_bytes) return {};
  return {std::move(bytes), false};
}

// Just after an image has loaded the browser may still say, for a moment, that it holds none
// of it ("not cached"): those it refused are asked for once more after this pause, all at once.
// One it truly no longer holds stays a web address.
constexpr auto kAskedAgainAfter = std::chrono::milliseconds(50);

}  // namespace

void capture_page(DevToolsPipe& pipe, const std::string& session, CapturedPage& page,
                  const ImageBounds& bounds, DevToolsPipe::Clock::time_point deadline) {
  const json evaluated =
      pipe.call("Runtime.evaluate",
                {{"expression", kCaptureScript + std::to_string(kMaxCapturedHtmlUnits) + ")"},
                 {"returnByValue", true}},
                session, deadline);
  const json& value = captured_value(evaluated);
  page.html = text_at(value, "html");
  if (value.value("reader", false)) {
    page.reader_article = CapturedPage::ReaderArticle{
        text_at(value, "byline"), text_at(value, "articlePublished"), text_at(value, "siteName")};
    // What the page's own tags did not say, the extractor may have read in its byline.
    const auto fill = [](std::optional<std::string>& field, const std::string& read) {
      if (!field && !read.empty()) field = read;
    };
    fill(page.metadata.author, page.reader_article->byline);
    fill(page.metadata.published, page.reader_article->published);
    fill(page.metadata.site_name, page.reader_article->site_name);
  }

  std::set<std::string> wanted = shown_images(value, bounds.count);
  if (wanted.empty()) return;
  std::vector<std::pair<std::string, std::string>> resources;
  image_resources(pipe.call("Page.getResourceTree", json::object(), session, deadline)
                      .value("frameTree", json::object()),
                  resources, 0);
  std::size_t total = 0;
  std::vector<std::pair<std::string, std::string>> refused;
  const auto take = [&](const std::string& address, const std::string& frame, bool again) {
    HeldImage held = held_image(pipe, session, frame, address, bounds.each_bytes, deadline);
    if (held.refused && !again) refused.emplace_back(address, frame);
    if (!held.bytes || total + held.bytes->size() > bounds.total_bytes) return;
    total += held.bytes->size();
    page.images.push_back({address, std::move(*held.bytes)});
  };
  for (const auto& [address, frame] : resources) {
    if (wanted.erase(address) == 0) continue;  // not shown, or taken already
    take(address, frame, false);
  }
  if (refused.empty() || DevToolsPipe::Clock::now() + kAskedAgainAfter >= deadline) return;
  std::this_thread::sleep_for(kAskedAgainAfter);
  for (const auto& [address, frame] : refused) take(address, frame, true);
}

}  // namespace varrowen
