/*
 * Builds the request header lines, joining the origin to a path that starts with a slash, so an
 * origin ending in one would give two.
 */
#include "web/request_headers.h"

namespace varrowen {

HeaderList make_headers(std::string_view search_origin) {
  return {
      "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/63.0.3239.132 Safari/537.36",
      "Referer: " + std::string(search_origin) + "/so/search/s.do?q=&t=blog&p=",
  };
}

}  // namespace varrowen
