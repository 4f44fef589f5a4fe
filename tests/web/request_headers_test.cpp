/*
 * Pins the exact browser-like headers that make_headers builds from a search origin.
 */
#include "web/request_headers.h"

#include <gtest/gtest.h>

namespace varrowen {

namespace {

TEST(RequestHeaders, RefererFollowsTheSearchOrigin) {
  // The origin is passed without a trailing slash, because the expected Referer continues with
  // "/so/search".
  EXPECT_EQ(make_headers("https://so.example"),
            (HeaderList{"User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 "
                        "(KHTML, like Gecko) Chrome/63.0.3239.132 Safari/537.36",
                        "Referer: https://so.example/so/search/s.do?q=&t=blog&p="}));
}

}  // namespace

}  // namespace varrowen
