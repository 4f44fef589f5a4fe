#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "web/local_network.h"
#include "web/request_headers.h"
#include "web/trusted_authorities.h"

namespace varrowen {

struct HttpResponse {
  long status = 0;
  std::string body;          // raw bytes
  std::string content_type;  // the raw Content-Type header, empty when none
  // Whether the answer came from a local address: the addresses it gives (a search answer's
  // links) may then be local too.
  MayBeLocal gives_local = MayBeLocal::no;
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

// For tests alone, never read from settings or the environment: where names lead in place of
// the hosts file and name servers, and addresses taken for ones on the internet.
struct HttpTestSeam {
  AddressResolver resolve;
  std::vector<std::string> public_addresses;
};

// One command's HTTP client. Requests made through it to the same host reuse connections.
// Not for use by two threads at once: every command has its own.
//
// It holds itself to the rule the door holds the engines to (web/local_network.h): every
// address it connects to is judged, at every redirect, and it connects to the addresses it
// judged alone (it looks names up itself, and libcurl is given their answer). A request whose
// address may be local (MayBeLocal) and leads here alone may reach anything, its redirects too;
// any other reaches no local address. No proxy is used: its destination could not be judged.
class HttpClient {
 public:
  explicit HttpClient(TrustedAuthorities trust = {}, HttpTestSeam seam = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET over http or https only (redirects too), certificates verified, redirects followed.
  // Any status counts as a response. Keeps no cookies. Throws HttpError, also for an address
  // the rule above refuses.
  HttpResponse get(const std::string& url, MayBeLocal may_be_local, const HeaderList& headers,
                   std::chrono::seconds timeout, const BodyLimit& limit = {});

  // The same GET through a cookie jar that starts empty; `cookies` receives what the jar
  // holds afterwards (name -> value).
  HttpResponse get_with_new_jar(const std::string& url, MayBeLocal may_be_local,
                                const HeaderList& headers, std::chrono::seconds timeout,
                                std::map<std::string, std::string>& cookies,
                                const BodyLimit& limit = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varrowen
