#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "web/request_headers.h"
#include "web/trusted_authorities.h"

namespace varrowen {

struct HttpResponse {
  long status = 0;
  std::string body;          // raw bytes
  std::string content_type;  // the raw Content-Type header, empty when none
};

// Any request that did not produce a response: bad address, refused scheme, connection,
// certificate, time-out.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most a response body may hold, and what the body is called when it holds more: the
// request then fails with "<what> larger than <bytes>" (in MiB where they are whole MiB). The
// transfer stops there, so no more than this is ever held. The default is far beyond any web
// page, and keeps an endless or compressed-bomb answer from eating the memory.
struct BodyLimit {
  std::size_t bytes = 64 * 1024 * 1024;
  std::string_view what = "page";
};

// One command's HTTP client. Requests made through it to the same host reuse connections.
// Not for use by two threads at once: every command has its own.
class HttpClient {
 public:
  explicit HttpClient(TrustedAuthorities trust = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET over http or https only (redirects too), certificates verified, redirects followed.
  // Any status counts as a response. Keeps no cookies. Throws HttpError.
  HttpResponse get(const std::string& url, const HeaderList& headers, std::chrono::seconds timeout,
                   const BodyLimit& limit = {});

  // The same GET through a cookie jar that starts empty; `cookies` receives what the jar
  // holds afterwards (name -> value).
  HttpResponse get_with_new_jar(const std::string& url, const HeaderList& headers,
                                std::chrono::seconds timeout,
                                std::map<std::string, std::string>& cookies,
                                const BodyLimit& limit = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varrowen
