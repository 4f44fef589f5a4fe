#include <gtest/gtest.h>

#include <thread>

#include "support/fixture_server.h"
#include "support/temp_dir.h"
#include "web/http_client.h"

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
      http.get(server.base_url() + "/x", {"User-Agent: UA", "Referer: R"}, 5s);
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
  EXPECT_EQ(http.get(server.base_url() + "/from", {}, 5s).body, "arrived");
  EXPECT_THROW(http.get(server.base_url() + "/to-file", {}, 5s), HttpError);
  EXPECT_THROW(http.get(server.base_url() + "/loop", {}, 5s), HttpError);
}

TEST_F(HttpClientTest, RefusesWhatIsNotAWebAddress) {
  for (const std::string& url : {std::string(""), std::string("not an address"),
                                 server.base_url().substr(8) + "/x",  // no scheme
                                 std::string("file:///etc/hostname"),
                                 std::string("ftp://127.0.0.1/"), std::string("-o/tmp/x")})
    EXPECT_THROW(http.get(url, {}, 5s), HttpError) << url;
}

TEST_F(HttpClientTest, VerifiesCertificates) {
  server.serve("/x", FixtureReply{200, "ok", "text/plain", {}});
  HttpClient system_only;  // does not know the test authority
  EXPECT_THROW(system_only.get(server.base_url() + "/x", {}, 5s), HttpError);
  TempDir dir;
  EXPECT_THROW(TrustedAuthorities::with_extra_file((dir.path() / "missing.pem").string()),
               std::runtime_error);
}

TEST_F(HttpClientTest, RefusesBodiesBeyondAnyWebPage) {
  server.serve("/huge", FixtureReply{200, std::string(65 * 1024 * 1024, 'x'), "text/html", {}});
  EXPECT_THROW(http.get(server.base_url() + "/huge", {}, 30s), HttpError);
}

TEST_F(HttpClientTest, TimesOut) {
  server.serve("/slow", [](const RecordedRequest&) {
    std::this_thread::sleep_for(2500ms);
    return FixtureReply{200, "late", "text/plain", {}};
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(http.get(server.base_url() + "/slow", {}, 1s), HttpError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2400ms);
}

TEST_F(HttpClientTest, EveryNewJarStartsEmptyAndConnectionsAreReused) {
  server.serve("/cookie", FixtureReply{200,
                                       "",
                                       "text/plain",
                                       {{"Set-Cookie", "JSESSIONID=abc; Path=/; HttpOnly"},
                                        {"Set-Cookie", "other=1"}}});
  std::map<std::string, std::string> first, second;
  http.get_with_new_jar(server.base_url() + "/cookie", {}, 5s, first);
  http.get_with_new_jar(server.base_url() + "/cookie", {}, 5s, second);
  http.get(server.base_url() + "/cookie", {}, 5s);
  EXPECT_EQ(first, (std::map<std::string, std::string>{{"JSESSIONID", "abc"}, {"other", "1"}}));
  EXPECT_EQ(second, first);
  for (const RecordedRequest& r : server.requests()) EXPECT_EQ(r.headers.count("cookie"), 0u);
  EXPECT_EQ(server.connections(), 1);
}

}  // namespace
