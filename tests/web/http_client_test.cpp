#include <gtest/gtest.h>

#include <future>

#include "support/files.h"
#include "support/fixture_server.h"
#include "support/gzip_bomb.h"
#include "support/temp_dir.h"
#include "web/http_client.h"

namespace varrowen {

namespace {

using namespace std::chrono_literals;

class HttpClientTest : public testing::Test {
 protected:
  HttpClientTest() : http(TrustedAuthorities::with_extra_file(server.ca_file())) {}
  FixtureServer server;
  HttpClient http;
};

TEST_F(HttpClientTest, ReadsAnyStatusWithHeadersSent) {
  server.serve("/x", FixtureReply{503, "busy body", "text/html; charset=GBK", {}});
  const HttpResponse response =
      http.get(server.base_url() + "/x", MayBeLocal::yes, {"User-Agent: UA", "Referer: R"}, 5s);
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.body, "busy body");
  EXPECT_EQ(response.content_type, "text/html; charset=GBK");
  const RecordedRequest request = server.requests().back();
  EXPECT_EQ(request.headers.at("user-agent"), "UA");
  EXPECT_EQ(request.headers.at("referer"), "R");
}

TEST_F(HttpClientTest, FollowsRedirectsOnlyToWebAddresses) {
  server.serve("/from", FixtureReply{302, "", "text/plain", {{"Location", "/to"}}});
  server.serve("/to", FixtureReply{200, "arrived", "text/plain", {}});
  server.serve("/to-file",
               FixtureReply{302, "", "text/plain", {{"Location", "file:///etc/hostname"}}});
  server.serve("/loop", FixtureReply{302, "", "text/plain", {{"Location", "/loop"}}});
  EXPECT_EQ(http.get(server.base_url() + "/from", MayBeLocal::yes, {}, 5s).body, "arrived");
  EXPECT_THROW(http.get(server.base_url() + "/to-file", MayBeLocal::yes, {}, 5s), HttpError);
  EXPECT_THROW(http.get(server.base_url() + "/loop", MayBeLocal::yes, {}, 5s), HttpError);
}

TEST_F(HttpClientTest, RefusesWhatIsNotAWebAddress) {
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"empty", ""},
      {"words", "not an address"},
      {"no scheme", server.base_url().substr(8) + "/x"},
      {"file", "file:///etc/hostname"},
      {"ftp", "ftp://127.0.0.1/"},
      {"an option", "-o/tmp/x"},
      {"one slash", "https:" + server.base_url().substr(7) + "/x"},  // libcurl would take it
  };
  server.serve("/x", FixtureReply{200, "ok", "text/plain", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(http.get(c.url, MayBeLocal::yes, {}, 5s), HttpError);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, VerifiesCertificates) {
  server.serve("/x", FixtureReply{200, "ok", "text/plain", {}});
  HttpClient system_only;  // does not know the test authority
  EXPECT_THROW(system_only.get(server.base_url() + "/x", MayBeLocal::yes, {}, 5s), HttpError);
  TempDir dir;
  EXPECT_THROW(TrustedAuthorities::with_extra_file((dir.path() / "missing.pem").string()),
               std::runtime_error);
}

// The browser is given the very authorities the requests trust: they are taken from the same
// reading of the file, one PEM block each, and agree with the same text read on its own.
TEST_F(HttpClientTest, AuthoritiesCarryTheirCertificates) {
  const TrustedAuthorities trust = TrustedAuthorities::with_extra_file(server.ca_file());
  ASSERT_EQ(trust.certificates().size(), 1u);
  EXPECT_TRUE(trust.certificates()[0].starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_EQ(trust.certificates(), pem_certificates(file_bytes(server.ca_file())));
  EXPECT_EQ(pem_certificates(file_bytes(server.ca_file()) + file_bytes(server.ca_file())).size(),
            2u);
  EXPECT_TRUE(TrustedAuthorities().certificates().empty());
  EXPECT_TRUE(pem_certificates("-----BEGIN CERTIFICATE-----\nnot base64\n").empty());
}

// A body past its bound fails the request with a cause that names the bound, not libcurl's
// "Failed writing received data"; a body of exactly the bound arrives whole.
TEST_F(HttpClientTest, RefusesBodiesBeyondTheirBound) {
  constexpr std::size_t kMiB = 1024 * 1024;
  server.serve("/huge", FixtureReply{200, std::string(64 * kMiB + 1, 'x'), "text/html", {}});
  FixtureReply inflating;  // 4 MiB + 1 inflated from a few KB
  inflating.body = gzip_of_repeated("y", 4 * kMiB + 1);
  inflating.headers.emplace_back("Content-Encoding", "gzip");
  server.serve("/inflating", inflating);
  server.serve("/at-bound", FixtureReply{200, std::string(4 * kMiB, 'z'), "text/html", {}});
  const BodyLimit result_page{4 * kMiB, "result page"};

  struct Case {
    const char* name;
    std::string path;
    BodyLimit limit;
    std::string cause;
  };
  const Case cases[] = {
      {"beyond any web page", "/huge", {}, "page larger than 64 MiB"},
      {"compressed past a smaller bound", "/inflating", result_page,
       "result page larger than 4 MiB"},
      {"a bound not in whole MiB", "/at-bound", {1000, "answer"}, "answer larger than 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      http.get(server.base_url() + c.path, MayBeLocal::yes, {}, 30s, c.limit);
      ADD_FAILURE() << "the body must be refused";
    } catch (const HttpError& e) {
      EXPECT_EQ(std::string(e.what()), c.cause);
    }
  }
  EXPECT_EQ(
      http.get(server.base_url() + "/at-bound", MayBeLocal::yes, {}, 30s, result_page).body.size(),
      4 * kMiB);
  std::map<std::string, std::string> cookies;
  EXPECT_THROW(http.get_with_new_jar(server.base_url() + "/inflating", MayBeLocal::yes, {}, 30s,
                                     cookies, result_page),
               HttpError);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Serves `path` with an answer that comes only once the returned promise is kept or goes away
// (at the latest after a minute, so that no test can hang on it).
std::promise<void> serve_late(FixtureServer& server, const std::string& path) {
  std::promise<void> release;
  server.serve(path, [released = release.get_future().share()](const RecordedRequest&) {
    released.wait_for(60s);
    return FixtureReply{200, "late", "text/plain", {}};
  });
  return release;
}

TEST_F(HttpClientTest, TimesOut) {
  const std::promise<void> release = serve_late(server, "/slow");
  try {
    http.get(server.base_url() + "/slow", MayBeLocal::yes, {}, 1s);
    ADD_FAILURE() << "a request that got no answer in time must fail";
  } catch (const HttpError& e) {
    EXPECT_TRUE(contains(e.what(), "Timeout")) << e.what();
  }
}

// A query may carry the custom search's access token, and error messages go to the standard
// error stream: whatever makes a request fail, the message names neither the address nor the
// token.
TEST_F(HttpClientTest, ErrorsLeaveTheAddressOut) {
  const std::promise<void> release = serve_late(server, "/slow");
  server.serve("/ok", FixtureReply{200, "ok", "text/plain", {}});
  HttpClient untrusting;  // does not know the test authority
  struct Case {
    const char* name;
    HttpClient& client;
    std::string address;
  };
  const Case cases[] = {
      {"refused", http, "http://127.0.0.1:1/secret-path/x?tk=SECRET"},
      {"time-out", http, server.base_url() + "/slow?secret-path&tk=SECRET"},
      {"bad certificate", untrusting, server.base_url() + "/ok?secret-path&tk=SECRET"},
      {"not an address", http, "ftp://127.0.0.1/secret-path?tk=SECRET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.client.get(c.address, MayBeLocal::yes, {}, 1s);
      ADD_FAILURE() << "the request must fail";
    } catch (const HttpError& e) {
      const std::string message = e.what();
      EXPECT_FALSE(message.empty());
      EXPECT_FALSE(contains(message, "SECRET")) << message;
      EXPECT_FALSE(contains(message, "secret-path")) << message;
    }
  }
}

// What an answer lists is as local as the address it came from, the last of its redirects:
// 127.0.0.2 stands for the internet (the client's test seam).
TEST_F(HttpClientTest, TellsWhetherAnAnswerCameFromALocalAddress) {
  FixtureServer public_site(FixtureServer::Scheme::http, 3s, "127.0.0.2");
  public_site.serve("/x", FixtureReply{200, "public", "text/plain", {}});
  server.serve("/x", FixtureReply{200, "local", "text/plain", {}});
  server.serve("/out",
               FixtureReply{302, "", "text/plain", {{"Location", public_site.base_url() + "/x"}}});
  HttpClient seamed(TrustedAuthorities::with_extra_file(server.ca_file()),
                    HttpTestSeam{{}, {"127.0.0.2"}});
  EXPECT_EQ(seamed.get(server.base_url() + "/x", MayBeLocal::yes, {}, 5s).gives_local,
            MayBeLocal::yes);
  EXPECT_EQ(seamed.get(public_site.base_url() + "/x", MayBeLocal::yes, {}, 5s).gives_local,
            MayBeLocal::no);
  const HttpResponse left = seamed.get(server.base_url() + "/out", MayBeLocal::yes, {}, 5s);
  EXPECT_EQ(left.body, "public");
  EXPECT_EQ(left.gives_local, MayBeLocal::no);
}

TEST_F(HttpClientTest, EveryNewJarStartsEmptyAndConnectionsAreReused) {
  server.serve("/cookie", FixtureReply{200,
                                       "",
                                       "text/plain",
                                       {{"Set-Cookie", "JSESSIONID=abc; Path=/; HttpOnly"},
                                        {"Set-Cookie", "other=1"}}});
  std::map<std::string, std::string> first, second;
  http.get_with_new_jar(server.base_url() + "/cookie", MayBeLocal::yes, {}, 5s, first);
  http.get_with_new_jar(server.base_url() + "/cookie", MayBeLocal::yes, {}, 5s, second);
  http.get(server.base_url() + "/cookie", MayBeLocal::yes, {}, 5s);
  EXPECT_EQ(first, (std::map<std::string, std::string>{{"JSESSIONID", "abc"}, {"other", "1"}}));
  EXPECT_EQ(second, first);
  for (const RecordedRequest& r : server.requests()) EXPECT_EQ(r.headers.count("cookie"), 0u);
  EXPECT_EQ(server.connections(), 1);
}

}  // namespace

}  // namespace varrowen
