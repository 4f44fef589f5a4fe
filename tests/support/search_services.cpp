/*
 * Plays three search services on one fixture server: an HTML result page, a JSONP answer and a
 * plain JSON answer. Each handler takes the "p" parameter as text, looks it up in its map and
 * falls back to a result without links. The lookup happens at request time, so what a test puts
 * into the maps later still counts. The static builders make both these fallbacks and the bodies
 * that tests store.
 */
#include "support/search_services.h"

namespace varrowen {

namespace {

// The first pair of that name wins; a missing one reads as empty, so a request without "p" looks
// up the key "".
std::string query_value(const RecordedRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.query)
    if (key == name) return value;
  return {};
}

}  // namespace

// The handlers capture this object, so it has to stay alive and in place for as long as the server
// may call them.
SearchServices::SearchServices(FixtureServer& server) : server_(server) {
  server_.serve("/so/search/s.do", [this](const RecordedRequest& request) {
    FixtureReply reply;
    const auto page = site_pages.find(query_value(request, "p"));
    reply.body = page == site_pages.end() ? result_page({}) : page->second;
    // The cookie's value carries the page number, \"sess2\" for p=2, so a test can tell which
    // answer set it.
    if (send_cookie)
      reply.headers.push_back(
          {"Set-Cookie", "JSESSIONID=sess" + query_value(request, "p") + "; Path=/; HttpOnly"});
    return reply;
  });
  server_.serve(std::string(kCustomSearchPrefix) + "/api/customsearch/apisearch",
                [this](const RecordedRequest& request) {
                  FixtureReply reply;
                  reply.content_type = "application/javascript";
                  const auto json = custom_json.find(query_value(request, "p"));
                  // The caller's own callback name wraps the JSON: callback=cb with no stored
                  // answer gives cb({"blockData":[]}) followed by custom_suffix.
                  reply.body = query_value(request, "callback") + "(" +
                               (json == custom_json.end() ? block_data({}) : json->second) + ")" +
                               custom_suffix;
                  return reply;
                });
  server_.serve("/api/v3/search", [this](const RecordedRequest& request) {
    const auto reply = api_replies.find(query_value(request, "p"));
    return reply == api_replies.end() ? api_reply({}) : reply->second;
  });
}

Settings SearchServices::settings_for(const std::string& base_url) {
  Settings settings;
  settings.search.search_origin = base_url;
  settings.search.custom_search_base = base_url + kCustomSearchPrefix;
  settings.search.custom_search_id = kEngineId;
  settings.search.custom_search_token = kToken;
  settings.search.blog_domain = "blog.csdn.net";
  return settings;
}

// The two decoys come first in every page: one link sits inside a span rather than directly in the
// div, the other in a div with a second class.
std::string SearchServices::result_page(const std::vector<std::string>& links) {
  std::string body =
      "<html><head><title>搜索</title></head><body>"
      "<div class=\"limit_width\"><span><a href=\"/decoy/nested\">nested</a></span></div>"
      "<div class=\"limit_width other\"><a href=\"/decoy/other-class\">other</a></div>";
  for (const std::string& link : links)
    body += "<div class=\"limit_width\"><a href=\"" + link + "\">result</a></div>";
  return body + "</body></html>";
}

std::string SearchServices::block_data(const std::vector<std::string>& links) {
  std::string json = "{\"blockData\":[";
  // A comma goes before every item but the first: links a and b give
  // [{"linkurl":"a"},{"linkurl":"b"}]. Links are inserted unescaped, so they must hold no quote or
  // backslash.
  for (size_t i = 0; i < links.size(); ++i)
    json += (i ? ",{\"linkurl\":\"" : "{\"linkurl\":\"") + links[i] + "\"}";
  return json + "]}";
}

std::string SearchServices::result_vos(const std::vector<std::string>& links) {
  std::string json = "{\"result_vos\":[";
  for (size_t i = 0; i < links.size(); ++i)
    json += (i ? ",{\"url\":\"" : "{\"url\":\"") + links[i] + "\",\"title\":\"<em>t</em>\"}";
  // The total counts the links passed in here, not those of other pages.
  return json + "],\"total\":" + std::to_string(links.size()) + "}";
}

FixtureReply SearchServices::api_reply(const std::vector<std::string>& links) {
  FixtureReply reply;
  reply.content_type = "application/json";
  reply.body = result_vos(links);
  return reply;
}

}  // namespace varrowen
