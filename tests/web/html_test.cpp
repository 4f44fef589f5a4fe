/*
 * Tests how a page's charset is found and how links are picked out of HTML. The link tests run one
 * selection two ways, as an XPath over a whole parsed tree and as a streamed query, and hold both
 * to the same stated values. Further tests pin down the streamed query's limit and its peak
 * memory, which are what set it apart from the tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/html_document.h"
#include "support/peak_memory.h"
#include "web/charset.h"
#include "web/html_child_attributes.h"

namespace varrowen {

namespace {

TEST(Charset, FromContentType) {
  struct Case {
    const char* name;
    const char* header;
    const char* charset;
  };
  // The expected names are in lower case whatever the header used, and an empty string stands for
  // no charset, whether the parameter or the whole header is missing.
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
  // The words charset=gbk in the page's text must not count: only a meta element may name the
  // charset, and this one has none.
  EXPECT_EQ(charset_from_meta("<meta name=\"x\"><p>charset=gbk</p>"), "");
  // After 5000 spaces the declaration lies beyond the part of the page that is searched, so a
  // valid meta tag is not found there.
  EXPECT_EQ(charset_from_meta(std::string(5000, ' ') + "<meta charset=gbk>"), "");
}

TEST(HtmlDocument, SelectsTitlesAndLinksInDocumentOrder) {
  // The page claims gbk while its bytes are UTF-8. The title must still come out as 中文, so the
  // document has to be read as UTF-8 despite the meta tag.
  const HtmlDocument doc(
      "<html><head><meta charset=\"gbk\"><title>中文 &amp; more</title></head><body>"
      "<div class='limit_width'><a href='/1'>x</a><a href=\"/2\">y</a></div>"
      "<div class='limit_width'><p><a href='/nested'></a></p></div>"
      "<div class='limit_width'><a href='/3'>z</a></body>");
  EXPECT_EQ(doc.select("//title/text()"), std::vector<std::string>{"中文 & more"});
  // The single slash before a asks for direct children, so /nested, which sits inside a p, is left
  // out. The last div is never closed and still gives /3.
  EXPECT_EQ(doc.select("//div[@class='limit_width']/a/@href"),
            (std::vector<std::string>{"/1", "/2", "/3"}));
  // A page without a title and a title without text look the same to the caller: no values, rather
  // than one empty string.
  EXPECT_TRUE(HtmlDocument("").select("//title/text()").empty());
  EXPECT_TRUE(HtmlDocument("<title></title>").select("//title/text()").empty());
}

using namespace std::string_literals;
using Values = std::vector<std::string>;

// These two constants state the same selection, once for the tree and once for the stream. Change
// them together, or the comparison below loses its meaning.
constexpr const char* kResultLinksXPath = "//div[@class='limit_width']/a/@href";
constexpr ChildAttributeQuery kResultLinks{"div", "limit_width", "a", "href"};

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The streamed selection must give what the XPath gives over the whole tree; each case also
// states the values, so that a change in libxml2 shows up here.
TEST(SelectChildAttributes, SameValuesAsTheXPathOverTheWholeTree) {
  // The page is a std::string so that the NUL case keeps its full length; a const char* would end
  // at the NUL and lose the rest of the markup.
  struct Case {
    const char* name;
    std::string page;
    Values values;
  };
  // Several results come from the parser's repairs rather than from the markup as written: the
  // first of two equal attributes wins, a prefix such as x: is ignored, and a link value ends at a
  // NUL. The depth cases sit on either side of the parser's limit: under 300 open divs the link is
  // lost, under 250 it is found.
  const Case cases[] = {
      {"in document order",
       "<html><body><div class=\"limit_width\"><a href=\"/1\">x</a><a href='/2'>y</a></div>"
       "<p><div class=limit_width><a href=/3>z</a></div></p></body></html>",
       {"/1", "/2", "/3"}},
      {"only direct children", "<div class=limit_width><span><a href=/no>x</a></span></div>", {}},
      {"only exactly that class",
       "<div class='limit_width other'><a href=/no1></a></div><div class=' limit_width'>"
       "<a href=/no2></a></div><div class='Limit_width'><a href=/no3></a></div>"
       "<div id=limit_width><a href=/no4></a></div><div class><a href=/no5></a></div>",
       {}},
      {"first of two class attributes",
       "<div class=limit_width class=other><a href=/yes></a></div>"
       "<div class=other class=limit_width><a href=/no></a></div>",
       {"/yes"}},
      {"entities decoded",
       "<div class='limit&#95;width'><a href='/a?x=1&amp;y=&#x4E2D;'></a></div>",
       {"/a?x=1&y=中"}},
      {"relative, empty and missing links",
       "<div class=limit_width><a href=''></a><a>no href</a><a href=rel/x href=/second></a></div>",
       {"", "rel/x"}},
      {"upper-case names", "<DIV CLASS=\"limit_width\"><A HREF=\"/U\">x</A></DIV>", {"/U"}},
      {"prefixed names",
       "<x:div class=limit_width><a href=/p1></a></x:div><div class=limit_width>"
       "<x:a href=/p2></x:a></div>",
       {"/p1", "/p2"}},
      {"an a closes the open a",
       "<div class=limit_width><a href=/1>x<a href=/2>y</div>",
       {"/1", "/2"}},
      {"text and comments between",
       "<div class=limit_width>t<!--c--><a href=/1></a> <b>b</b><a href=/2></a></div>",
       {"/1", "/2"}},
      {"inside a table", "<div class=limit_width><table><a href=/t></a></table></div>", {}},
      {"inside a paragraph", "<div class=limit_width><p><a href=/p></a></p></div>", {}},
      {"in script and comment",
       "<script><div class=limit_width><a href=/s></a></div></script>"
       "<!--<div class=limit_width><a href=/c></a></div>-->",
       {}},
      {"inside svg", "<svg><div class=limit_width><a href=/svg></a></div></svg>", {"/svg"}},
      {"unclosed at the end", "<div class=limit_width><a href=/open", {"/open"}},
      {"after the end of the document",
       "<html><body></body></html><div class=limit_width><a href=/after></a></div>",
       {"/after"}},
      {"NUL in a link", "<div class=limit_width><a href='/a\0b'></a></div>"s, {"/a"}},
      {"deeper than the parser goes",
       repeated("<div>", 300) + "<div class=limit_width><a href=/deep></a></div>",
       {}},
      {"at the parser's depth",
       repeated("<div>", 250) + "<div class=limit_width><a href=/d>",
       {"/d"}},
      {"after many elements",
       repeated("<p>a<!--c--><b>x</b>&amp;<br></p>\n", 20'000) +
           "<div class=limit_width><a href=/late></a></div>",
       {"/late"}},
      {"empty page", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tree is checked against the stated values first, then the stream against the same ones.
    // If both fail, the parser's behaviour has probably changed; if only the second does, look at
    // the streamed selection.
    EXPECT_EQ(HtmlDocument(c.page).select(kResultLinksXPath), c.values);
    // No case expects more than three values, so a limit of 100 is never reached and cut has to
    // stay false.
    const SelectedValues streamed = select_child_attributes(c.page, kResultLinks, 100);
    EXPECT_EQ(streamed.values, c.values);
    EXPECT_FALSE(streamed.cut);
  }
}

TEST(SelectChildAttributes, StopsAtItsLimit) {
  const std::string page = repeated("<div class=limit_width><a href=/x></a></div>", 5);
  // The page holds five links, so the limits cover none, fewer than there are, exactly as many and
  // one more.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{3}, std::size_t{5}, std::size_t{6}}) {
    SCOPED_TRACE(limit);
    const SelectedValues selected = select_child_attributes(page, kResultLinks, limit);
    EXPECT_EQ(selected.values, Values(std::min<std::size_t>(limit, 5), "/x"));
    // A limit of 3 gives three values and sets cut. A limit of 5 gives all five and leaves it
    // clear, so reaching the limit is not enough: cut means that a further match was left out.
    // With limit 0 the list is empty and cut is set.
    EXPECT_EQ(selected.cut, limit < 5);
  }
}

// A result page of 4 MB holding 45,000 links, parsed whole, takes some 50 MB of tree (see
// bench/hostile_input_bench); read as a stream it takes little beyond the links kept.
// Measured in a child process, whose peak is its own; AddressSanitizer holds freed memory
// back, so there the figure means nothing.
TEST(SelectChildAttributes, MemoryGrowsWithTheLinksKeptNotWithThePage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds freed memory back";
#endif
  const std::string page = repeated(
      "<div class=\"limit_width\"><a href=\"https://blog.csdn.net/u/article/details/1\">x</a>"
      "</div>",
      45'000);
  // The child can report only through its exit code, so both conditions go into it: 0 means that
  // exactly 1,000 links were kept and the peak stayed under 8 MB (8 * 1024 kB). Without the count,
  // a selection that found nothing would pass on low memory alone. The empty pattern accepts
  // whatever the child prints.
  EXPECT_EXIT(
      {
        SelectedValues selected;
        const long peak =
            peak_kb_of([&] { selected = select_child_attributes(page, kResultLinks, 1'000); });
        std::exit(selected.values.size() == 1'000 && peak < 8 * 1024 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace varrowen
