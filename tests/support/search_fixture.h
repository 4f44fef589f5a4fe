#pragma once

#include <gtest/gtest.h>

#include "search/link_collector.h"
#include "support/saver_fixture.h"
#include "support/search_services.h"

namespace varrowen {

// The saver's fixture with both search services on the same loopback server, and settings
// pointing at them.
class SearchFixture : public SaverFixture {
 protected:
  SearchFixture() : services(server) { start_with(search_settings()); }

  Settings search_settings() const { return SearchServices::settings_for(server.base_url()); }

  std::vector<RecordedRequest> requests_to(const std::string& path) const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& r : server.requests())
      if (r.path == path) found.push_back(r);
    return found;
  }

  // The addresses found, each as local as the loopback services that gave it.
  static std::vector<std::string> addresses_of(const std::vector<FoundPage>& found) {
    std::vector<std::string> addresses;
    for (const FoundPage& page : found) {
      EXPECT_EQ(page.may_be_local, MayBeLocal::yes) << page.url;
      addresses.push_back(page.url);
    }
    return addresses;
  }

  void type(const std::string& keyword, const std::string& pages) {
    entries.key = keyword;
    entries.pages = pages;
  }

  SearchServices services;
};

}  // namespace varrowen
