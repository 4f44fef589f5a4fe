#include <gtest/gtest.h>

#include "web/charset.h"
#include "web/html_document.h"

namespace {

TEST(Charset, FromContentType) {
  struct Case {
    const char* name;
    const char* header;
    const char* charset;
  };
  const Case cases[] = {
      {"plain", "text/html; charset=UTF-8", "utf-8"},
      {"double quotes, no space", "text/html;charset=\"GBK\"", "gbk"},
      {"single quotes, spaces, more parameters", "text/html; Charset = 'gb2312' ; x=y", "gb2312"},
      {"no charset", "text/html", ""},
      {"no header", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(charset_from_content_type(c.header), c.charset);
  }
}

TEST(Charset, FromMeta) {
  EXPECT_EQ(charset_from_meta("<html><head><META CHARSET=\"gbk\">"), "gbk");
  EXPECT_EQ(charset_from_meta("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                              "charset=gb2312\">"),
            "gb2312");
  EXPECT_EQ(charset_from_meta("<meta name=\"x\"><p>charset=gbk</p>"), "");
  EXPECT_EQ(charset_from_meta(std::string(5000, ' ') + "<meta charset=gbk>"), "");
}

TEST(HtmlDocument, SelectsTitlesAndLinksInDocumentOrder) {
  const HtmlDocument doc(
      "<html><head><meta charset=\"gbk\"><title>中文 &amp; more</title></head><body>"
      "<div class='limit_width'><a href='/1'>x</a><a href=\"/2\">y</a></div>"
      "<div class='limit_width'><p><a href='/nested'></a></p></div>"
      "<div class='limit_width'><a href='/3'>z</a></body>");
  EXPECT_EQ(doc.select("//title/text()"), std::vector<std::string>{"中文 & more"});
  EXPECT_EQ(doc.select("//div[@class='limit_width']/a/@href"),
            (std::vector<std::string>{"/1", "/2", "/3"}));
  EXPECT_TRUE(HtmlDocument("").select("//title/text()").empty());
  EXPECT_TRUE(HtmlDocument("<title></title>").select("//title/text()").empty());
}

}  // namespace
