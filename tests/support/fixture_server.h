#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace varrowen {

// One request as the fixture server saw it.
struct RecordedRequest {
  std::string path;       // without the query
  std::string raw_query;  // as sent on the wire, percent-encoding untouched; empty when none
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in the order sent
  std::map<std::string, std::string> headers;              // names lower-cased
  int remote_port = 0;                                     // tells TCP connections apart
};

struct FixtureReply {
  int status = 200;
  std::string body;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;  // extra ones, e.g. Set-Cookie
};

// A web server on 127.0.0.1 or another loopback address (port chosen by the system) for tests.
// HTTPS by default, with a certificate for 127.0.0.1 and localhost signed by a test authority made
// when it starts.
class FixtureServer {
 public:
  // `https_own_certificate_only`: the server presents its certificate without its authority.
  enum class Scheme { https, http, https_own_certificate_only };
  // `keep_alive`: how long an idle connection is kept open for the client's next request.
  // `address`: another loopback address to listen on (plain http alone: the certificate names
  // 127.0.0.1), e.g. one a test has the door take for an address on the internet.
  explicit FixtureServer(Scheme scheme = Scheme::https,
                         std::chrono::seconds keep_alive = std::chrono::seconds(3),
                         std::string address = "127.0.0.1");
  ~FixtureServer();

  std::string base_url() const;  // e.g. "https://127.0.0.1:40123"
  int port() const;
  // A PEM file holding the test authority (empty path for plain http).
  std::string ca_file() const;

  // Answers GETs of `path` (query ignored); later calls for the same path replace earlier ones.
  void serve(const std::string& path, FixtureReply reply);
  void serve(const std::string& path, std::function<FixtureReply(const RecordedRequest&)> handler);

  std::vector<RecordedRequest> requests() const;
  // Distinct TCP connections that carried requests so far.
  int connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varrowen
