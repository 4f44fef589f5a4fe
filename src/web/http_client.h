#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "web/request_headers.h"
#include "web/trusted_authorities.h"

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
  HttpResponse get(const std::string& url, const HeaderList& headers, std::chrono::seconds timeout);

  // The same GET through a cookie jar that starts empty; `cookies` receives what the jar
  // holds afterwards (name -> value).
  HttpResponse get_with_new_jar(const std::string& url, const HeaderList& headers,
                                std::chrono::seconds timeout,
                                std::map<std::string, std::string>& cookies);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
