/*
 * Runs is_web_address over a table of texts and expected verdicts: http or https in any letter
 * case passes when a host follows, while other schemes, a missing host, spaces, control
 * characters, an out-of-range port and a broken IPv6 host fail.
 */
#include "core/web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace varrowen {

namespace {

TEST(WebAddress, OnlyAbsoluteHttpAddressesWithAHost) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The NUL row states its length of 20: 18 characters of address, the NUL and the y. Without it
  // the string would stop at the NUL and hold an acceptable address.
  const Case cases[] = {
      {"http", "http://127.0.0.1/x", true},
      {"https with port and query", "https://127.0.0.1:8443/a?b=c&d=1", true},
      {"scheme in any case", "hTtPs://127.0.0.1/x", true},
      {"non-ASCII query", "http://127.0.0.1/a?q=中文", true},
      {"empty", "", false},
      {"an option", "--version", false},
      {"no scheme", "127.0.0.1/x", false},
      {"other scheme", "ftp://h/x", false},
      {"file", "file:///etc/passwd", false},
      {"scheme alone", "http://", false},
      {"no host", "http:///x", false},
      {"one slash", "http:/x", false},
      {"empty host before port", "http://:80/", false},
      {"leading space", " http://127.0.0.1/x", false},
      {"space inside", "http://127.0.0.1/a b", false},
      {"line break and option", "http://127.0.0.1/x\n--version", false},
      {"NUL", std::string("http://127.0.0.1/x\0y", 20), false},
      {"DEL", "http://127.0.0.1/x\x7f", false},
      {"port out of range", "http://127.0.0.1:99999/", false},
      {"broken IPv6 host", "http://[::1/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_web_address(c.text), c.accepted);
  }
}

}  // namespace

}  // namespace varrowen
