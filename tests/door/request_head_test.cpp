/*
 * Tests the three steps between an engine's raw bytes and the request sent on to a server.
 * request_head_length finds where a head ends, parse_request_head turns a head without its closing
 * blank line into tunnel, host, port and target or refuses it, and server_request_head writes the
 * head for the server from that result.
 */
#include "door/request_head.h"

#include <gtest/gtest.h>

#include <string>

namespace varrowen {

namespace {

TEST(RequestHeadTest, ReadsWhatEnginesSendAndNothingElse) {
  struct Case {
    const char* name;
    std::string head;
    bool taken;
    bool tunnel = false;
    const char* host = "";
    int port = 0;
    const char* target = "";
  };
  // The loop runs through kMaxRequestHeaders itself, so it adds one header more than the limit.
  const std::string many_headers = [] {
    std::string head = "GET http://a.example/ HTTP/1.1";
    for (std::size_t i = 0; i <= kMaxRequestHeaders; ++i)
      head += "\r\nX-" + std::to_string(i) + ": v";
    return head;
  }();
  // Accepted rows show the normal form: the host in lower case and without IPv6 brackets, port 80
  // when none is given, the fragment dropped, and a slash put before a lone query, so "?x" becomes
  // "/?x". In the last row the header value alone is as long as the limit, so the request line
  // takes the head past it.
  const Case cases[] = {
      {"CONNECT", "CONNECT Example.COM:443 HTTP/1.1\r\nHost: example.com:443", true, true,
       "example.com", 443},
      {"CONNECT to IPv6", "CONNECT [2001:DB8::1]:8443 HTTP/1.1", true, true, "2001:db8::1", 8443},
      {"absolute form", "GET http://a.example:8080/p?q=1#frag HTTP/1.1\r\nAccept: */*", true, false,
       "a.example", 8080, "/p?q=1"},
      {"absolute form without path or port", "POST HTTP://a.example HTTP/1.0", true, false,
       "a.example", 80, "/"},
      {"absolute form with a query alone", "GET http://a.example?x HTTP/1.1", true, false,
       "a.example", 80, "/?x"},
      {"CONNECT without port", "CONNECT a.example HTTP/1.1", false},
      {"port zero", "CONNECT a.example:0 HTTP/1.1", false},
      {"port too big", "GET http://a.example:65536/ HTTP/1.1", false},
      {"origin form", "GET /p HTTP/1.1\r\nHost: a.example", false},
      {"https absolute form", "GET https://a.example/ HTTP/1.1", false},
      {"user information", "GET http://u:p@a.example/ HTTP/1.1", false},
      {"host with a control character", "GET http://a\x1b[31m.example/ HTTP/1.1", false},
      {"IPv6 that is none", "CONNECT [::g]:443 HTTP/1.1", false},
      // A C string of it would end at the NUL and read "::".
      {"IPv6 with a NUL inside", std::string("CONNECT [::\0C 0]:443 HTTP/1.1", 29), false},
      {"IPv6 with a zone", "GET http://[fe80::1%25eth0]/ HTTP/1.1", false},
      {"HTTP/2", "GET http://a.example/ HTTP/2", false},
      {"extra spaces", "GET  http://a.example/ HTTP/1.1", false},
      {"folded header", "GET http://a.example/ HTTP/1.1\r\nA: b\r\n c", false},
      {"header without colon", "GET http://a.example/ HTTP/1.1\r\nnocolon", false},
      {"bare LF in a header", "GET http://a.example/ HTTP/1.1\r\nA: b\nB: c", false},
      {"too many headers", many_headers, false},
      {"too long", "GET http://a.example/ HTTP/1.1\r\nA: " + std::string(kMaxRequestHeadBytes, 'x'),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto request = parse_request_head(c.head);
    // An ASSERT, as going on after a mismatch could read fields of an empty result; it ends the
    // test, so later rows do not run.
    ASSERT_EQ(request.has_value(), c.taken);
    if (!request) continue;
    EXPECT_EQ(request->tunnel, c.tunnel);
    EXPECT_EQ(request->host, c.host);
    EXPECT_EQ(request->port, c.port);
    EXPECT_EQ(request->target, c.target);
  }
}

TEST(RequestHeadTest, ServerHeadDropsWhatWasMeantForTheProxy) {
  const auto plain = parse_request_head(
      "GET http://a.example:81/x HTTP/1.1\r\nHost: a.example:81\r\nProxy-Connection: keep-alive\r\n"
      "Connection: keep-alive\r\nProxy-Authorization: Basic eA==\r\nAccept: text/html");
  ASSERT_TRUE(plain);
  // The absolute address shrinks to its path, the proxy headers go, and the client's keep-alive
  // gives way to a close.
  EXPECT_EQ(
      server_request_head(*plain),
      "GET /x HTTP/1.1\r\nHost: a.example:81\r\nAccept: text/html\r\nConnection: close\r\n\r\n");

  const auto upgrade = parse_request_head(
      "GET http://[::1]:81/ws HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket");
  ASSERT_TRUE(upgrade);
  // The request had no Host, so one is built from the address, with the brackets back around the
  // IPv6 host. An upgrade keeps its Connection header and gets no close.
  EXPECT_EQ(
      server_request_head(*upgrade),
      "GET /ws HTTP/1.1\r\nHost: [::1]:81\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n");

  // The length takes in the blank line but not the body: 22 for the request line, 2 for its line
  // end, 4 for the header and 4 for the closing line ends make 32. Zero means the head is not
  // complete yet.
  EXPECT_EQ(request_head_length("GET http://a/ HTTP/1.1\r\nA: b\r\n\r\nbody"), 32u);
  EXPECT_EQ(request_head_length("GET http://a/ HTTP/1.1\r\nA: b\r\n"), 0u);
}

}  // namespace

}  // namespace varrowen
