#include "search/search_answers.h"

#include <nlohmann/json.hpp>

#include "core/byte_count.h"
#include "core/web_address.h"
#include "search/jsonp.h"
#include "text/utf8.h"

namespace varrowen {

namespace {

using Json = nlohmann::json;

// Size and encoding come first: both are checked without building anything.
void check_body(std::string_view answer, const std::string& what) {
  if (answer.size() > kMaxSearchAnswerBytes)
    throw SearchAnswerError(what + " is larger than " + describe_bytes(kMaxSearchAnswerBytes));
  if (!is_valid_utf8(answer)) throw SearchAnswerError(what + " is not UTF-8");
}

// A walk over the text with the parser's own lexer that builds nothing: it tells malformed
// text and a nesting deeper than kMaxSearchAnswerDepth apart before any tree is made.
// (A parser callback could refuse the depth too, but nlohmann's callback parser rescans the
// enclosing list after every object: quadratic time on a long list of objects.)
struct NestingCheck {
  int depth = 0;
  bool too_deep = false;
  std::string error;

  bool open() {
    too_deep = ++depth > kMaxSearchAnswerDepth;
    return !too_deep;  // false stops the walk
  }
  bool close() {
    --depth;
    return true;
  }
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool key(Json::string_t&) { return true; }
  bool start_object(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    error = e.what();
    return false;
  }
};

// Strict JSON, nested no deeper than kMaxSearchAnswerDepth: the tree is built only after the
// walk has passed, so nothing later (writing a link back as text) recurses without bound.
Json parse_bounded(std::string_view text, const std::string& what) {
  NestingCheck check;
  if (!Json::sax_parse(text, &check)) {
    if (check.too_deep)
      throw SearchAnswerError(what + " is nested deeper than " +
                              std::to_string(kMaxSearchAnswerDepth) + " levels");
    throw SearchAnswerError(what + " is not JSON: " + check.error);
  }
  return Json::parse(text);
}

// The member `name` of `object`, which must be an object; null when there is none.
const Json* member(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// The list `name` of the answer, which must be an object holding one.
const Json& list_member(const Json& json, const char* name, const std::string& what) {
  if (!json.is_object()) throw SearchAnswerError(what + " is not a JSON object");
  const Json* list = member(json, name);
  if (!list) throw SearchAnswerError(what + " has no " + name);
  if (!list->is_array()) throw SearchAnswerError(what + ": " + name + " is not a list");
  return *list;
}

}  // namespace

std::vector<std::string> custom_search_links(std::string_view answer) {
  const std::string what = "the custom-search answer";
  check_body(answer, what);
  const Json json = parse_bounded(unwrap_jsonp(answer), what);
  std::vector<std::string> links;
  for (const Json& item : list_member(json, "blockData", what)) {
    if (!item.is_object()) throw SearchAnswerError(what + ": blockData holds a non-object");
    const Json* link = member(item, "linkurl");
    if (!link) throw SearchAnswerError(what + ": a blockData entry has no linkurl");
    // Bounded recursion: the depth was checked before the tree was built.
    links.push_back(link->is_string() ? link->get<std::string>() : link->dump());
  }
  return links;
}

std::vector<std::string> site_search_api_links(std::string_view answer) {
  const std::string what = "the answer";
  check_body(answer, what);
  const Json json = parse_bounded(answer, what);
  std::vector<std::string> links;
  for (const Json& entry : list_member(json, "result_vos", what)) {
    const Json* url = entry.is_object() ? member(entry, "url") : nullptr;
    if (url && url->is_string() && is_web_address(url->get_ref<const std::string&>()))
      links.push_back(url->get<std::string>());
  }
  return links;
}

}  // namespace varrowen
