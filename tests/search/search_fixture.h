/*
 * Lets tests run a collection against canned services: a test sets answers on services, fills the
 * inputs with type, and afterwards reads back what was asked through requests_to.
 */
#pragma once

#include "support/saver_fixture.h"
#include "support/search_services.h"

// The saver's fixture with both search services on the same loopback server, and settings
// pointing at them.
class SearchFixture : public SaverFixture {
 protected:
  // The services are set up on the base class's server first; the program starts after that.
  SearchFixture() : services(server) { start_with(search_settings()); }

  Settings search_settings() const {
    Settings settings;
    settings.search.search_origin = server.base_url();
    settings.search.custom_search_base = server.base_url() + SearchServices::kCustomSearchPrefix;
    settings.search.custom_search_id = SearchServices::kEngineId;
    settings.search.custom_search_token = SearchServices::kToken;
    settings.search.blog_domain = "blog.csdn.net";
    return settings;
  }

  std::vector<RecordedRequest> requests_to(const std::string& path) const {
    std::vector<RecordedRequest> found;
    // Keeps the order of arrival, so tests can pick a page's request by index.
    for (const RecordedRequest& r : server.requests())
      if (r.path == path) found.push_back(r);
    return found;
  }

  void type(const std::string& keyword, const std::string& pages) {
    entries.key = keyword;
    entries.pages = pages;
  }

  SearchServices services;
};
