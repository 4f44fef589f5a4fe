#pragma once

#include <string>
#include <vector>

#include "core/entries.h"
#include "core/log_pane.h"
#include "core/settings.h"
#include "web/http_client.h"

// What a link collection asks with: one command's client, the headers sent with every
// search request, and where the services are.
struct SearchSession {
  HttpClient& http;
  const HeaderList& headers;
  const SearchSettings& services;
};

// Clears the pane, checks the keyword and page count, and gathers the blog page addresses
// of every result page: site-search links, then custom-search links, page by page.
// An input error is said in the pane and ends the task with TaskEnded. Any other failure (a
// request that fails, an answer that is not what the service promises) throws a
// std::exception naming it, with nothing in the pane.
std::vector<std::string> collect_links(LogPane& pane, Entries& entries,
                                       const SearchSession& search);
