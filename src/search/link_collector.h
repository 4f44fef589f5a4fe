#pragma once

#include <string>
#include <vector>

#include "core/entries.h"
#include "core/log_pane.h"
#include "core/settings.h"
#include "web/http_client.h"

namespace varrowen {

// What a link collection asks with: one command's client, the headers sent with every
// search request, and where the services are.
struct SearchSession {
  HttpClient& http;
  const HeaderList& headers;
  const SearchSettings& services;
};

// A page address a search answer gave, as local as the service that gave it: a local service
// (a test's, or one of the user's own network) may list local pages, a public one may not.
struct FoundPage {
  std::string url;
  MayBeLocal may_be_local = MayBeLocal::no;
  bool operator==(const FoundPage&) const = default;
};

// Clears the pane, checks the keyword and page count, and gathers the blog page addresses
// of every result page in turn: its site-search links, the links of the site search's JSON
// service (per `site_search_api`: by default only when the page listed none), then its
// custom-search links. The pages are asked for up to the first on which none of these lists
// anything (said on standard error under -v): the later ones would list nothing either.
// An input error is said in the pane and ends the task with TaskEnded. A failure of the
// site search or the custom search (a request that fails, an answer that is not what the
// service promises, one too large or too deeply nested) throws a std::exception naming it,
// not TaskEnded, with nothing in the pane. The JSON service is a fallback: when it fails, the
// page gets no links from it, one line on standard error says why, and the collection goes on.
// Answers are bounded while they arrive: a result page at 4 MiB ("result page larger than
// 4 MiB"), the JSON answers at 1 MiB. At most 1,000 links are taken from one answer; the rest
// are dropped with one line on standard error.
std::vector<FoundPage> collect_links(LogPane& pane, Entries& entries, const SearchSession& search);

}  // namespace varrowen
