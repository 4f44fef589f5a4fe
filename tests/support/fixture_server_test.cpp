/*
 * Drives the fixture server from outside with a real curl client and compares what curl received
 * with what the server recorded through requests() and connections(). A test either fetches on a
 * handle of its own, which keeps the connection between calls, or lets the shorter fetch() make a
 * fresh handle that trusts the server's authority. The result comes back as a Fetched, whose code
 * has to be checked before the rest means anything. For the stop of the server, closed_by_peer()
 * looks at the raw socket under a curl handle.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/fixture_server.h"

namespace varrowen {

namespace {

using namespace std::chrono_literals;
using Scheme = FixtureServer::Scheme;

// Cleaning up an easy handle also closes the connections it kept, so a handle must live as long as
// a test counts on its connection.
struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// With no response at all, code holds the error, status is 0 and the rest stays empty.
struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string content_type;
  std::vector<std::string> header_lines;
};

// The data is not null-terminated, hence the explicit length. Returning anything but the full byte
// count makes curl abort the transfer.
size_t append_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// curl calls this once per header line, the status line and the closing blank line included. The
// line ending is cut off so that has_line() can compare whole lines.
size_t append_header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  static_cast<std::vector<std::string>*>(out)->push_back(line);
  return size * count;
}

// A GET with peer and host verification on; an empty ca_file leaves curl's own trust store.
// Runs on `handle` so callers can test connection reuse.
Fetched fetch(CURL* handle, const std::string& url, const std::string& ca_file,
              const std::vector<std::string>& extra_headers = {}, long timeout_ms = 10000) {
  Fetched out;
  SlistPtr headers;
  for (const std::string& header : extra_headers) {
    curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
    // Without the release, reset() would free the old head, which is also the head of the grown
    // list.
    static_cast<void>(headers.release());  // curl_slist_append returned the same list, grown
    headers.reset(grown);
  }
  // Options stay on the handle between calls, so a reused handle gets each one set again, above
  // all the pointers into this call's result.
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.empty() ? nullptr : ca_file.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout_ms);
  // Keeps curl from using signals for its time-outs, since the server's threads run in the same
  // process.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, append_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &out.header_lines);
  out.code = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &out.status);
  char* type = nullptr;
  // The string belongs to the handle and is null when the response named no type, so it is checked
  // and copied.
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
    out.content_type = type;
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);  // the list dies when this returns
  return out;
}

// One GET of `path` on a fresh handle that trusts the server's authority.
Fetched fetch(const FixtureServer& server, const std::string& path,
              const std::vector<std::string>& extra_headers = {}, long timeout_ms = 10000) {
  // The handle dies on return, so each call opens a connection of its own.
  CurlPtr handle(curl_easy_init());
  return fetch(handle.get(), server.base_url() + path, server.ca_file(), extra_headers, timeout_ms);
}

FixtureReply reply_with(std::string body) {
  FixtureReply reply;
  reply.body = std::move(body);
  return reply;
}

bool has_line(const Fetched& fetched, const std::string& line) {
  return std::find(fetched.header_lines.begin(), fetched.header_lines.end(), line) !=
         fetched.header_lines.end();
}

// Paths match whole and without the query: "/page?x=1" finds "/page", while "/page/other" gets the
// 404. Both count in requests(), since a request is recorded before its handler is looked up.
TEST(FixtureServer, AnswersServedPathsAndRefusesOthers) {
  struct Case {
    const char* name;
    Scheme scheme;
    const char* base_url_start;
  };
  const Case cases[] = {{"https", Scheme::https, "https://127.0.0.1:"},
                        {"http", Scheme::http, "http://127.0.0.1:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server(c.scheme);
    EXPECT_EQ(server.base_url().rfind(c.base_url_start, 0), 0u);
    server.serve("/page", reply_with("old"));
    FixtureReply page_reply = reply_with("<p>中文</p>");
    page_reply.status = 201;
    // The server passes the body and the type on as given; it converts nothing to the declared
    // charset.
    page_reply.content_type = "text/html; charset=gbk";
    page_reply.headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2; Path=/"}};
    server.serve("/page", page_reply);  // a later serve() for the same path wins

    Fetched page = fetch(server, "/page?x=1");
    ASSERT_EQ(page.code, CURLE_OK) << curl_easy_strerror(page.code);
    EXPECT_EQ(page.status, 201);
    EXPECT_EQ(page.body, "<p>中文</p>");
    EXPECT_EQ(page.content_type, "text/html; charset=gbk");
    EXPECT_TRUE(has_line(page, "Set-Cookie: a=1; Path=/"));
    EXPECT_TRUE(has_line(page, "Set-Cookie: b=2; Path=/"));

    Fetched missing = fetch(server, "/page/other");
    ASSERT_EQ(missing.code, CURLE_OK) << curl_easy_strerror(missing.code);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "not found");
    EXPECT_EQ(missing.content_type, "text/plain");

    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].path, "/page/other");
  }
}

// Splitting comes before decoding, so "a=x%26y%3D" stays one pair with the value "x&y=". A plus
// sign stays a plus, "flag" without an equals sign gets an empty value, and the second "q" keeps
// its place at the end.
TEST(FixtureServer, RecordsQueryAsSentAndDecodedInOrder) {
  FixtureServer server;
  RecordedRequest seen_by_handler;
  // Runs on a server thread; fetch() succeeds only once the reply is out, so the copy is filled
  // before it is read below.
  server.serve("/search", [&](const RecordedRequest& request) {
    seen_by_handler = request;
    return reply_with("ok");
  });
  const std::string raw = "q=%E4%B8%AD%E6%96%87&b=1+2&a=x%26y%3D&flag&q=again";

  Fetched reply = fetch(server, "/search?" + raw, {"X-Probe: Yes", "Cookie: k=v"});
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);

  ASSERT_EQ(server.requests().size(), 1u);
  const RecordedRequest request = server.requests()[0];
  EXPECT_EQ(request.path, "/search");
  EXPECT_EQ(request.raw_query, raw);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"q", "中文"}, {"b", "1+2"}, {"a", "x&y="}, {"flag", ""}, {"q", "again"}};
  EXPECT_EQ(request.query, expected);
  EXPECT_EQ(request.headers.at("x-probe"), "Yes");
  EXPECT_EQ(request.headers.at("cookie"), "k=v");
  // The Host header carries the port too, so it equals the base URL without its scheme.
  EXPECT_EQ(request.headers.at("host"), server.base_url().substr(std::string("https://").size()));
  EXPECT_EQ(request.headers.count("remote_addr"), 0u) << "httplib's own entries are not headers";
  EXPECT_GT(request.remote_port, 0);
  EXPECT_EQ(seen_by_handler.raw_query, raw);
}

// Handlers are registered under the decoded path: "/a%20b/%E4%B8%AD" on the wire is looked up as
// "/a b/中".
TEST(FixtureServer, MatchesDecodedPathWithoutQuery) {
  FixtureServer server(Scheme::http);
  server.serve("/a b/中", reply_with("found"));
  Fetched reply = fetch(server, "/a%20b/%E4%B8%AD");
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.body, "found");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].raw_query, "");
  EXPECT_TRUE(server.requests()[0].query.empty());
}

// Connections are told apart by the client's port. The first handle sends two requests over one
// connection, and the second handle needs a new port while the first is still open, which makes
// two connections for three requests.
TEST(FixtureServer, CountsReusedConnectionOnce) {
  FixtureServer server;
  server.serve("/a", reply_with("a"));
  CurlPtr first(curl_easy_init());
  CurlPtr second(curl_easy_init());
  const std::string url = server.base_url() + "/a";

  ASSERT_EQ(fetch(first.get(), url, server.ca_file()).code, CURLE_OK);
  ASSERT_EQ(fetch(first.get(), url, server.ca_file()).code, CURLE_OK);
  EXPECT_EQ(server.connections(), 1);

  ASSERT_EQ(fetch(second.get(), url, server.ca_file()).code, CURLE_OK);
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(FixtureServer, CertificateIsTrustedOnlyThroughItsOwnAuthority) {
  FixtureServer server;
  // Has to stay alive through the last check: its authority file goes away with it, and curl would
  // then report an unreadable file instead of a failed verification.
  FixtureServer other;
  server.serve("/", reply_with("hi"));
  const std::string port = server.base_url().substr(server.base_url().rfind(':'));

  for (const char* host : {"127.0.0.1", "localhost"}) {
    CurlPtr handle(curl_easy_init());
    Fetched trusted =
        fetch(handle.get(), std::string("https://") + host + port + "/", server.ca_file());
    EXPECT_EQ(trusted.code, CURLE_OK) << host << ": " << curl_easy_strerror(trusted.code);
    EXPECT_EQ(trusted.body, "hi");
  }
  CurlPtr handle(curl_easy_init());
  EXPECT_EQ(fetch(handle.get(), server.base_url() + "/", "").code, CURLE_PEER_FAILED_VERIFICATION)
      << "the system's trust store must not know the test authority";
  EXPECT_EQ(fetch(handle.get(), server.base_url() + "/", other.ca_file()).code,
            CURLE_PEER_FAILED_VERIFICATION)
      << "each server makes its own authority";
}

TEST(FixtureServer, AuthorityFilesLiveAsLongAsTheServer) {
  // Declared outside the block because the path is still needed once the server is gone.
  std::string ca;
  {
    FixtureServer server;
    ca = server.ca_file();
    ASSERT_FALSE(ca.empty());
    EXPECT_TRUE(std::filesystem::exists(ca));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ca).parent_path()));
  EXPECT_EQ(FixtureServer(Scheme::http).ca_file(), "");
}

// Whether the peer has closed the connection `handle` holds: it reads as ended or reset. A TLS
// server may first send its closing alert, which is read past; a connection that stays silent
// for a while is taken as open.
bool closed_by_peer(CURL* handle) {
  // With no live connection on the handle there is nothing to judge, and the answer is false.
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD) {
    return false;
  }
  char bytes[512];
  for (int reads = 0; reads < 64; ++reads) {
    pollfd readable{socket, POLLIN, 0};
    // A hang-up also wakes poll, so a closed connection is noticed at once, while an open and
    // silent one costs the full two seconds.
    if (poll(&readable, 1, 2000) <= 0) return false;
    // Bytes taken here never reach curl, so the handle must not be used for another fetch
    // afterwards.
    const ssize_t got = recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
  return false;
}

TEST(FixtureServer, WaitingHandlerTimesClientOutAndStillStopsPromptly) {
  // Idle connections are kept for an hour: a stop that waited for the idle connection below
  // would not return before the test's time-out.
  auto server = std::make_unique<FixtureServer>(FixtureServer::Scheme::https, 3600s);
  // Declared after the server and so destroyed before it: if an assertion ends the test early, the
  // broken promise wakes the waiting handler and the server's destructor need not sit out its 60
  // seconds.
  std::promise<void> release;
  server->serve("/slow", [released = release.get_future().share()](const RecordedRequest&) {
    released.wait_for(60s);  // never answers before the client gives up
    return reply_with("late");
  });
  server->serve("/fast", reply_with("fast"));

  CurlPtr idle(curl_easy_init());  // keeps its connection open while the server stops
  ASSERT_EQ(fetch(idle.get(), server->base_url() + "/fast", server->ca_file()).code, CURLE_OK);
  Fetched slow = fetch(*server, "/slow", {}, 200);
  EXPECT_EQ(slow.code, CURLE_OPERATION_TIMEDOUT);
  Fetched meanwhile = fetch(*server, "/fast");
  EXPECT_EQ(meanwhile.code, CURLE_OK) << "a waiting handler must not hold up other requests";
  // Must come before the reset below, because the server's destructor waits for handlers still
  // running.
  release.set_value();

  // Shows the connection open before the stop; otherwise the check after it could pass on a
  // connection that had ended earlier.
  EXPECT_FALSE(closed_by_peer(idle.get())) << "the idle connection was not kept";
  server.reset();
  EXPECT_TRUE(closed_by_peer(idle.get())) << "the stop left the idle connection open";
}

}  // namespace

}  // namespace varrowen
