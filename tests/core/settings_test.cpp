#include <gtest/gtest.h>

#include "core/settings.h"

namespace {

TEST(Settings, DefaultsOverlaidByTheFile) {
  const Settings settings = parse_settings(
      "\xEF\xBB\xBF; comment\n"
      "[search]\r\n"
      "search_origin = https://127.0.0.1:8443\r\n"
      "custom_search_id=12345678901234567890\n"
      "unknown=1\n"
      "[network]\n"
      "ca_bundle = certs/test ca.pem\n"
      "[other]\n"
      "blog_domain=ignored.example\n");
  EXPECT_EQ(settings.search.search_origin, "https://127.0.0.1:8443");
  EXPECT_EQ(settings.search.custom_search_id, "12345678901234567890");
  EXPECT_EQ(settings.search.blog_domain, "blog.csdn.net");
  EXPECT_EQ(settings.search.custom_search_base, "");
  EXPECT_FALSE(settings.search.custom_search_enabled());
  EXPECT_EQ(settings.ca_bundle, "certs/test ca.pem");
}

TEST(Settings, MissingFileGivesDefaults) {
  const Settings settings = load_settings("/nonexistent/varrowen.ini");
  EXPECT_EQ(settings.search.search_origin, "https://so.csdn.net");
  EXPECT_EQ(settings.ca_bundle, "");
}

}  // namespace
