#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/fixture_server.h"

namespace varrowen {

// The search services on a fixture server: the site search at /so/search/s.do, which also
// hands out a JSESSIONID cookie, its JSON service at /api/v3/search, and the custom search
// under kCustomSearchPrefix, answering JSONP. Each result page number maps to its links;
// tests change them freely.
class SearchServices {
 public:
  static constexpr const char* kCustomSearchPrefix = "/abcdefghijklmnopqrstuvw";  // 23 characters
  static constexpr const char* kEngineId = "12345678901234567890";
  static constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

  explicit SearchServices(FixtureServer& server);

  // Settings that point the program at the services of the server at `base_url`, the custom
  // search included.
  static Settings settings_for(const std::string& base_url);

  // The site-search result page p (1-based) as HTML; by default its links in matching divs.
  std::map<std::string, std::string> site_pages;  // p -> body
  // The custom-search answer's JSON for index i (0-based); "" for the default callback wrap.
  std::map<std::string, std::string> custom_json;  // i -> JSON object text
  std::string custom_suffix;                       // appended after the closing ")"
  bool send_cookie = true;
  // The JSON service's reply for result page p (1-based); by default an empty result_vos.
  std::map<std::string, FixtureReply> api_replies;  // p -> reply

  // A result page whose links stand in matching divs, with decoys that must not match.
  static std::string result_page(const std::vector<std::string>& links);
  // {"blockData":[{"linkurl":...},...]}
  static std::string block_data(const std::vector<std::string>& links);
  // {"result_vos":[{"url":...,"title":...},...],"total":...}
  static std::string result_vos(const std::vector<std::string>& links);
  // A JSON reply of the service holding these links.
  static FixtureReply api_reply(const std::vector<std::string>& links);

 private:
  FixtureServer& server_;
};

}  // namespace varrowen
