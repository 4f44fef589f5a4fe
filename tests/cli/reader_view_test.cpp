// The reader view end to end: fixture pages served on loopback, saved by the real executable
// under Chromium as PDF and Markdown from one load each, and judged on what each file holds and
// what it must not: an article page keeps its article alone, a page that is not one (a home
// page, search results, three lines) is kept whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/page_engines.h"
#include "running_program.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

// One row of the table that drives the tests: the page to serve and the text its saved files must
// and must not hold. `held` and `not_held` are written with their blanks, because the Markdown is
// searched as it stands and the PDF after both sides have lost theirs; the same phrases are also
// looked up with `find`. `pdf` and `not_printed` are compared as written with text already
// stripped of blanks, so an entry there with a space in it could never match.
struct Case {
  const char* name;
  // Also the key that joins a row to its results: `saved()` and `found_by()` cut the server's base
  // address off and give back this path, so two rows must not share one.
  const char* path;  // where the page is served, and its title
  std::string html;
  std::vector<std::string> held;              // text both files hold
  std::vector<std::string> not_held;          // text neither file holds
  std::vector<std::string> markdown;          // more the Markdown holds, as it writes it
  std::vector<std::string> pdf;               // more the PDF holds
  // Last, and with a default, so that a row may leave it out; the rows are filled by position, and
  // a new field placed before it would shift their lists.
  std::vector<std::string> not_printed = {};  // text the PDF does not hold (the Markdown may)
};

// The three pieces go in as they are, without escaping, so callers pass finished HTML and a title
// free of markup characters. The charset is declared because several pages are in Chinese.
std::string page(const std::string& title, const std::string& head, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title>" + head +
         "</head><body>" + body + "</body></html>";
}

// Paragraphs of an ordinary article, each a sentence of its own.
std::string paragraphs(const std::vector<std::string>& sentences) {
  // The sentences become sibling paragraphs with nothing between them; an empty list gives an
  // empty string.
  std::string html;
  for (const auto& sentence : sentences) html += "<p>" + sentence + "</p>";
  return html;
}

// Shared by several pages and picked by index, so reordering the sentences changes what those
// pages hold and what their rows expect. It has to stay above the pages built from it: objects at
// namespace scope in one file are initialised from top to bottom, and a page defined earlier would
// read an empty vector.
const std::vector<std::string> kRiverStory = {
    "The river council voted on Tuesday to rebuild the old stone bridge, after a winter of "
    "floods that closed the crossing for eleven weeks and cut the market town in two.",
    "Engineers had warned for years that the piers, laid in 1843, were washing away, and the "
    "council's own survey found that two of the five arches had shifted by several centimetres.",
    "Shopkeepers on both banks said the closure had cost them dearly, with the weekly market "
    "moving to a car park and visitors from the valley villages staying away altogether.",
    "The new bridge will keep the old stones on its face, the council said, but stand on steel "
    "piles driven deep into the bedrock, so that the next flood passes beneath it unharmed.",
    "Work is to begin in the spring and take eighteen months, during which a temporary footbridge "
    "will carry pedestrians and cyclists across, while cars take the long road round by the mill.",
    "Residents who packed the council chamber applauded the vote, though several asked why it had "
    "taken a disaster to bring about a repair that everyone had known was needed for a decade."};

// Clutter sits at different depths here. The share links and the fixed "Log in" box lie inside the
// article element, the box even inside the body's own div, so taking that element whole would not
// be enough; related stories and comments lie beside it in `main`; the sidebar, footer and cookie
// box lie outside. The comments are full sentences, so length alone does not tell them from the
// story. The title starts with the headline's words, which matters to the check that the headline
// is printed once.
const std::string kNewsArticle = page(
    "River council votes to rebuild the stone bridge - Valley Times",
    "<meta name=\"author\" content=\"Jane Reporter\">"
    "<meta property=\"og:type\" content=\"article\">"
    "<meta property=\"article:published_time\" content=\"2024-03-05T09:30:00Z\">",
    "<header><nav><a href=\"/\">Home</a> <a href=\"/world\">World news</a> "
    "<a href=\"/subscribe\">Subscribe today for unlimited access</a></nav></header>"
    "<div class=\"layout\"><main><article>"
    "<h1>River council votes to rebuild the stone bridge</h1>"
    "<p class=\"byline\">By Jane Reporter</p>"
    "<div class=\"share\"><a href=\"#\">Share on Facebook</a> <a href=\"#\">Share on X</a></div>"
    "<div class=\"article-body\">" +
        paragraphs(kRiverStory) +
        "<div class=\"offer\" style=\"position:fixed;top:30%;left:10%;right:10%;"
        "background:#fff\"><p>Log in to keep reading, it takes a minute, and your first "
        "month of stories, newsletters and puzzles is free.</p></div></div></article>"
        "<section class=\"related\"><h2>Related stories</h2><ul>"
        "<li><a href=\"/a\">Mill road to close for resurfacing works all summer</a></li>"
        "<li><a href=\"/b\">Valley villages plan a new bus service to the market</a></li>"
        "</ul></section>"
        "<section id=\"comments\" class=\"comments\"><h2>Comments</h2>"
        "<div class=\"comment\"><p>Great reporting, though I still think the council waited "
        "far too long, and the shopkeepers deserve compensation for the lost winter.</p></div>"
        "<div class=\"comment\"><p>My grandfather helped repair those arches in the fifties, "
        "and he always said the piers would not last another century of floods.</p></div>"
        "</section></main>"
        "<aside class=\"sidebar\"><h3>Most popular</h3><ol><li><a href=\"/c\">Ten walks "
        "along the valley this spring</a></li><li><a href=\"/d\">The best bakeries in "
        "town</a></li></ol></aside></div>"
        "<footer><p>Valley Times footer: all rights reserved, contact the newsroom.</p></footer>"
        "<div class=\"consent\" style=\"position:fixed;bottom:0;left:0;right:0;background:#eee\">"
        "<p>We use cookies to improve your experience on our site.</p>"
        "<button>Accept all</button></div>");

// Words joined by hyphens, as English prose has many; pictures that do not load, one of them
// waiting in a lazy-loading attribute behind a placeholder; a byline that says its date.
const std::vector<std::string> kCompounds = {
    "well-known",      "long-term",     "co-founders",      "state-of-the-art", "first-ever",
    "self-contained",  "non-emergency", "three-day",        "so-called",        "hand-made",
    "year-round",      "part-time",     "old-fashioned",    "up-to-date",       "world-class",
    "mid-century",     "high-speed",    "low-cost",         "short-lived",      "two-thirds",
    "kroger-owned",    "all-wise",      "re-created",       "smell-proof",      "photo-secession",
    "anti-regulatory", "open-source",   "developer-driven", "human-readable",   "real-world"};

// Builds one long paragraph, so that the compounds fall at many places along the printed lines and
// some can meet a line's end.
std::string compound_prose() {
  std::string html = "<p>";
  // The run of x's is 0, 1 or 2 long by turns, so neighbouring clauses differ in width: index 0
  // adds none, index 1 gives "valley x and", index 2 "valley xx and", and index 3 none again.
  for (std::size_t i = 0; i < kCompounds.size(); ++i)
    html += "The " + kCompounds[i] + " plan of the valley " + std::string(i % 3, 'x') + " and ";
  // Each clause ends in " and ", so these last words finish the sentence the loop leaves open.
  return html + "the end.</p>";
}

// The date is given twice, in the meta tag as 2024-03-05 and in the byline as March 5, 2024. The
// row expects the byline in the PDF and the meta tag's form absent from it, so a date the byline
// already tells is not printed a second time. The alternative texts of both pictures are expected
// in the Markdown and not in the PDF.
const std::string kCompoundArticle =
    page("Hyphens in the valley - Valley Times",
         "<meta property=\"og:type\" content=\"article\">"
         "<meta property=\"article:published_time\" content=\"2024-03-05T09:30:00Z\">",
         "<nav><a href=\"/\">Home</a></nav><article><h1>Hyphens in the valley</h1>"
         "<p class=\"byline\">By Ann Writer, March 5, 2024</p>" +
             paragraphs({kRiverStory[0], kRiverStory[1]}) +
             "<p><img src=\"/missing.png\" alt=\"Alt text of a missing picture\"></p>" +
             compound_prose() +
             "<p><img src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///"
             "yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\" data-srcset=\"/missing-big.jpg 800w\" "
             "alt=\"Illustration of the lazy picture\"></p>" +
             paragraphs({kRiverStory[2], kRiverStory[3]}) + "</article>");

// An old page laid out in a table: two columns of prose side by side in one row.
const std::string kLaidOutInATable =
    page("A winter on the river", "<meta property=\"og:type\" content=\"article\">",
         "<p><b>A winter on the river</b></p><table><tr><td>" +
             paragraphs({kRiverStory[0], kRiverStory[1], kRiverStory[2]}) + "</td><td>" +
             paragraphs({kRiverStory[3], kRiverStory[4]}) + "</td></tr></table>" +
             paragraphs({kRiverStory[5]}));

// A table of data whose last cell runs over several lines beside two short ones.
const std::string kDataTable =
    page("Films of the valley", "<meta property=\"og:type\" content=\"article\">",
         "<article><h1>Films of the valley</h1>" + paragraphs({kRiverStory[0], kRiverStory[5]}) +
             "<table><tr><th>Film</th><th>Year</th><th>Description</th></tr>"
             "<tr><td>Repeat Performance</td><td>1947</td><td>" +
             kRiverStory[1] + " " + kRiverStory[2] +
             "</td></tr>"
             "<tr><td>The Bridge</td><td>1959</td><td>" +
             kRiverStory[3] + " " + kRiverStory[4] + "</td></tr></table>" +
             paragraphs({kRiverStory[3]}) + "</article>");

// Shown by the page's script only, as WeChat's article pages do; the images wait in data-src
// with addresses that end in no extension.
const std::string kWeChatLike = page(
    "公众号文章", "",
    "<div id=\"js_article\"><h1 id=\"activity-name\">山村里的小学</h1>"
    "<div id=\"js_content\" style=\"visibility: hidden;\">"
    "<p>在大山深处，有一所只有三个年级的小学，十几个孩子每天走很远的山路来上学，"
    "老师们既教语文也教数学，还要照顾孩子们的午饭。</p>"
    "<p><img data-src=\"/img/wx?wx_fmt=png&amp;from=appmsg\" "
    "src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\"></p>"
    "<p>去年秋天，村里的年轻人集资修了一条新路，从镇上到学校的时间从两个小时缩短到四十分钟，"
    "孩子们终于不用天不亮就出门了。</p>"
    "<p>校长说，学校最需要的是图书和愿意留下来的老师，他希望更多的人能够关注山里的孩子，"
    "让他们也能看到外面的世界。</p>"
    "<p>今年春天，一家出版社送来了两千本书，孩子们第一次有了自己的图书角，"
    "每天放学后都有人留下来读书，直到天黑才回家。</p></div></div>"
    "<div class=\"qr_code_pc\"><p>微信扫一扫关注该公众号</p></div>"
    "<script>document.getElementById('js_content').style.visibility = 'visible';</script>");

// An answer of short paragraphs, each below the length an extractor scores.
const std::string kChineseAnswer =
    page("如何坚持每天读书？ - 问答", "",
         "<div class=\"AppHeader\"><a href=\"/\">首页</a> <a href=\"/explore\">发现</a> "
         "<a href=\"/signin\">登录后查看更多优质内容</a></div>"
         "<div class=\"Question\"><h1 class=\"QuestionHeader-title\">如何坚持每天读书？</h1></div>"
         "<div class=\"AnswerItem\"><div class=\"RichContent\"><div class=\"RichText\">"
         "<p>我坚持读书五年了。</p><p>说几点经验。</p><p>第一，书要放在手边。</p>"
         "<p>床头、包里、桌上都放一本。</p><p>第二，不要贪多。</p><p>每天二十页就够了。</p>"
         "<p>第三，读完写几句话。</p><p>哪怕只是一句感想。</p><p>第四，找个书友。</p>"
         "<p>互相督促，效果很好。</p><p>第五，允许自己放弃。</p><p>不喜欢的书就换一本。</p>"
         "<p>最后，享受读书本身。</p><p>坚持自然就来了。</p></div></div></div>"
         "<div class=\"Comments\"><p>评论区：说得太好了，收藏了，明天就开始。</p></div>"
         "<div class=\"Sidebar\"><h2>相关问题</h2><ul><li><a href=\"/q/1\">怎样提高阅读速度？</a>"
         "</li><li><a href=\"/q/2\">有哪些值得一读的好书？</a></li></ul></div>");

// A code block beside its line numbers (a highlighter's table), a table and KaTeX.
// KaTeX's own sheet, as far as it matters here: the TeX is for machines, the drawing for eyes.
constexpr const char* kKatexSheet =
    ".katex .katex-mathml { position: absolute; clip: rect(1px, 1px, 1px, 1px); "
    "overflow: hidden; width: 1px; height: 1px; }";

// The line numbers 1, 2, 3 and the code are two cells of one table row, so reading the row
// straight through would give "123def add". The code's four leading spaces are part of what the
// Markdown must keep. The formula is there twice: as TeX in the `annotation`, which the Markdown
// must write, and as the word DRAWN in the visible half, which only the PDF may show. The doubled
// backslash in the source is a single one in the page.
const std::string kBlogPost = page(
    "Adding numbers in Python", "<link rel=\"stylesheet\" href=\"/katex/katex.min.css\">",
    "<nav class=\"menu\"><a href=\"/\">Blog home</a> <a href=\"/archive\">Archive of all "
    "posts</a></nav><div class=\"post\"><h1>Adding numbers in Python</h1>"
    "<div class=\"entry-content\">"
    "<p>Adding two numbers is the first thing most people write in a new language, and Python "
    "makes it short, as the function below shows, with a test of its own below it.</p>"
    "<figure class=\"highlight python\"><table><tr><td class=\"gutter\"><pre><span class=\"line\">"
    "1</span><br><span class=\"line\">2</span><br><span class=\"line\">3</span></pre></td>"
    "<td class=\"code\"><pre><span class=\"line\">def add(a, b):</span><br><span class=\"line\">"
    "    total = a + b</span><br><span class=\"line\">    return total</span></pre></td></tr>"
    "</table></figure>"
    "<p>The sum of the first n numbers has a closed form, which Gauss is said to have found as "
    "a schoolboy: <span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow>"
    "<mi>n</mi></mrow><annotation encoding=\"application/x-tex\">\\frac{n(n+1)}{2}</annotation>"
    "</semantics></math></span><span class=\"katex-html\" aria-hidden=\"true\">DRAWN</span>"
    "</span>, and the table compares the loop with it.</p>"
    "<table><thead><tr><th>Method</th><th>Steps for a million</th></tr></thead><tbody>"
    "<tr><td>Loop over the numbers</td><td>1000000</td></tr>"
    "<tr><td>Gauss formula</td><td>3</td></tr></tbody></table>"
    "<p>For small inputs the difference does not matter, but for large ones the closed form is "
    "the only sensible choice, and it reads just as clearly in the code as the loop does.</p>"
    "</div></div><div id=\"disqus_thread\"><p>Disqus comment: thanks, this helped me a lot "
    "with my homework tonight.</p></div>"
    "<footer><p>Blog footer text with the licence of every post.</p></footer>");

// The whole article comes from the page's script, from data the page carries.
const std::string kScriptedBlog = page(
    "A week on the canal", "",
    "<div id=\"app\"></div><script>"
    "var post = {title: 'A week on the canal', paragraphs: ["
    "'We hired a narrowboat for a week and set off from the basin on a grey Monday morning, with "
    "a map, a kettle and no idea how to work a lock.',"
    "'By Wednesday we had passed through thirty locks, and the lock keepers had stopped laughing "
    "at us, although the swans, we felt, never quite did.',"
    "'The canal runs through fields and woods and the backs of old mill towns, and at four miles "
    "an hour there is time to look at all of it, and to talk.',"
    "'On the last evening we moored by a pub with a garden on the water, and agreed that we would "
    "come back next year, and take the long way round.']};"
    "var app = document.getElementById('app');"
    "app.innerHTML = '<header class=\"site-nav\"><a href=\"/\">Canal diaries home page</a></header>"
    "<article><h1>' + post.title + '</h1>' + post.paragraphs.map(function (p) {"
    "  return '<p>' + p + '</p>'; }).join('') + '</article>"
    "<footer>Canal diaries footer links</footer>';"
    "</script>");

// Each teaser is an `article` element with a heading and a sentence of prose, so the element's
// presence cannot by itself mark a page as an article. The number keeps the headlines apart. It
// stays below ten here: with a tenth teaser, a search for "number 1" would also be met by "number
// 10", and the check on the first would prove less.
std::string teaser(int n) {
  const std::string number = std::to_string(n);
  return "<article class=\"teaser\"><h2><a href=\"/post/" + number + "\">Teaser headline number " +
         number + " about the valley</a></h2><p>A short summary of post " + number +
         ", which tells the reader what the post is about, who is in it, and why it might be "
         "worth reading on a quiet afternoon.</p><a href=\"/post/" +
         number + "\">Read more</a></article>";
}

// Five teasers of equal weight, none of them the page's article. The menu and the footer are among
// the texts the row wants held, which is how a page kept whole is told from one cut down to its
// `main`.
const std::string kHomePage =
    page("Valley blog", "",
         "<header><nav><a href=\"/\">Home page menu</a> <a href=\"/about\">About us</a></nav>"
         "</header><main>" +
             teaser(1) + teaser(2) + teaser(3) + teaser(4) + teaser(5) +
             "</main><footer><p>Home page footer with the newsletter sign-up.</p></footer>");

// The number appears in the title, the address and the snippet, so each result can be told from
// its neighbours. As with the teasers, one digit keeps "number 1" from matching a later result.
std::string result(int n) {
  const std::string number = std::to_string(n);
  return "<div class=\"result\"><h3><a href=\"/found/" + number + "\">Search result title number " +
         number + " on rivers</a></h3><cite>example.org/found/" + number + "</cite><p>Snippet " +
         number + ": the rivers of the valley flood in winter, and the towns along them…</p></div>";
}

// The row looks for the first and the eighth title, and for the filter and the pager on either
// side of the list, so dropping either end of the page would show.
const std::string kSearchResults =
    page("rivers - Search", "",
         "<form action=\"/search\"><input type=\"search\" name=\"q\" value=\"rivers\">"
         "<button>Search</button></form><div class=\"filters\"><p>Filter by date of "
         "publication</p></div><div id=\"results\">" +
             result(1) + result(2) + result(3) + result(4) + result(5) + result(6) + result(7) +
             result(8) +
             "</div><div class=\"pager\"><a href=\"?page=2\">Next page of results</a></div>");

// With so little prose there is no article to pick out, and even the menu link is expected to stay
// in both files.
const std::string kThreeLines = page("Three lines", "",
                                     "<nav><a href=\"/\">Menu link home</a></nav>"
                                     "<p>First short line.</p><p>Second short line.</p>"
                                     "<p>Third short line.</p>");

// The same list serves the pages, gives the addresses to save and judges the results, so a new row
// is covered by the first test without further code. The static inside the function is built on
// the first call, which comes from `SetUp`, when the page constants above are ready.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"news article with everything around it",
       "/news",
       kNewsArticle,
       {kRiverStory.front(), kRiverStory.back()},
       {"Subscribe today", "Share on Facebook", "Related stories", "Great reporting",
        "Most popular", "footer: all rights", "We use cookies", "Log in to keep reading"},
       {},
       {}},
      {"hyphenated words, pictures that did not load, a byline with its date",
       "/hyphens",
       kCompoundArticle,
       {kRiverStory[0], kRiverStory[3]},
       {},
       // The byline is the front matter's author; the PDF prints it above the article.
       {"Alt text of a missing picture", "Illustration of the lazy picture",
        "author: \"By Ann Writer, March 5, 2024\""},
       // A compound broken at a line's end loses its hyphen in the PDF's text.
       [] {
         // A copy is needed because the byline joins the compounds only for this row. It is
         // written without blanks, as the PDF's text is compared: "By Ann Writer, March 5, 2024"
         // becomes "ByAnnWriter,March5,2024". The lambda is called on the spot, since a braced
         // list cannot append to an existing vector.
         auto printed = kCompounds;
         printed.push_back("ByAnnWriter,March5,2024");
         return printed;
       }(),
       {"Alttextofamissingpicture", "Illustrationofthelazypicture", "2024-03-05"}},
      {"prose in the columns of a table's one row, one column after the other",
       "/laid-out",
       kLaidOutInATable,
       {kRiverStory[0], kRiverStory[1], kRiverStory[3], kRiverStory[4]},
       {},
       {},
       {}},
      {"a table's row read from its first cell to its last",
       "/films",
       kDataTable,
       {"Repeat Performance", kRiverStory[5]},
       {},
       {},
       {"TheBridge1959Thenewbridge"}},
      {"page shown by its script, data-src images without an extension",
       "/wechat",
       kWeChatLike,
       {"在大山深处，有一所只有三个年级的小学", "直到天黑才回家。"},
       {"微信扫一扫"},
       {".assets/"},
       {}},
      {"Chinese answer of short paragraphs",
       "/answer",
       kChineseAnswer,
       {"我坚持读书五年了。", "第三，读完写几句话。", "坚持自然就来了。"},
       {"登录后查看", "评论区", "相关问题"},
       {},
       {}},
      {"blog post with a numbered code block, a table and KaTeX",
       "/blog",
       kBlogPost,
       {"Adding two numbers is the first thing", "Gauss formula", "the only sensible choice"},
       {"Archive of all posts", "Disqus comment", "Blog footer"},
       {"def add(a, b):\n    total = a + b\n    return total\n", "\\frac{n(n+1)}{2}"},
       {"DRAWN"}},
      {"article rendered by the page's script",
       "/canal",
       kScriptedBlog,
       {"We hired a narrowboat for a week", "and take the long way round."},
       {"Canal diaries home page", "Canal diaries footer"},
       {},
       {}},
      {"home page of teasers, kept whole",
       "/home",
       kHomePage,
       {"Teaser headline number 1", "Teaser headline number 5", "Home page menu",
        "Home page footer"},
       {},
       {},
       {}},
      {"search results, kept whole",
       "/search",
       kSearchResults,
       {"Search result title number 1", "Search result title number 8", "Filter by date",
        "Next page of results"},
       {},
       {},
       {}},
      {"three lines, kept whole",
       "/three",
       kThreeLines,
       {"Menu link home", "First short line.", "Third short line."},
       {},
       {},
       {}},
  };
  return all;
}

// Gives each test a server and a working directory of its own, and the path from a save to its
// results: `save_all()` runs the program over the pages, `saved()` reads the files back keyed by
// page path, and `found_by()` asks the program's search about the same directory. GoogleTest
// builds a new object for each test, so settings and files do not carry over from one test to the
// next; within a test they do.
class ReaderView : public ::testing::Test {
 protected:
  // Runs before each test body. The skip returns from here, and GoogleTest then leaves the body
  // out, so a machine without the browser reports a skipped test and not a failed one.
  void SetUp() override {
    if (!find_browser(empty_.path()))
      GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    // Starting settings: the engine is named and the reader view is left at its default. A test
    // that writes this file again has to repeat the engine line, as it replaces the whole content.
    write_file(work_.path() / "varrowen.ini", "[pdf]\nengine = chromium\n");
    // The address the blog page's `link` names. Without the sheet the TeX meant for machines would
    // be visible on the page beside the drawing.
    server_.serve("/katex/katex.min.css", FixtureReply{200, kKatexSheet, "text/css", {}});
    // Registered by its path alone, while the page's `data-src` adds a query after it; neither the
    // path nor the query ends in a file extension, so the type is told by the reply.
    server_.serve("/img/wx", FixtureReply{200, solid_png(90, 60, 0x30A050), "image/png", {}});
    // Reads the list by reference, so each page served is the one later judged.
    for (const Case& c : cases())
      server_.serve(c.path, FixtureReply{200, c.html, "text/html; charset=utf-8", {}});
  }

  // Saves every case's page as PDF and Markdown in one run, with `options` before the command.
  ProgramResult save_all(const std::vector<std::string>& options) {
    // The order is the program, then `options`, then the command and its addresses. With
    // {"--reader", "whole"} the line reads: program --reader whole -q save --format pdf,markdown,
    // followed by the addresses.
    std::vector<std::string> args = {VARROWEN_EXECUTABLE};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-q", "save", "--format", "pdf,markdown"});
    // All pages go into one run, so the single exit status covers them all, and a caller should
    // check it before reading any file.
    for (const Case& c : cases()) args.push_back(server_.base_url() + c.path);
    return run_program(args, work_.path());
  }

  // The pages `find` gives for the phrase `text`, by their paths.
  std::set<std::string> found_by(const std::string& text) const {
    // The quotes added here are part of the argument and make the words one phrase. The same
    // directory is passed as for the save, so the search looks at what that run left there.
    const ProgramResult run =
        run_program({VARROWEN_EXECUTABLE, "find", "--json", "\"" + text + "\""}, work_.path());
    // Finding nothing is a valid answer, and is expected to come as a status other than 0 with no
    // output; a status of 0 must come with output. The check ties the two together, so a search
    // that broke after printing something is not taken for a result.
    EXPECT_EQ(run.status == 0, !run.out.empty()) << text << ": " << run.status << run.err;
    std::set<std::string> paths;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
      paths.insert(nlohmann::json::parse(line).at("url").get<std::string>().substr(
          server_.base_url().size()));
    return paths;
  }

  // The PDF and the Markdown of each page, by its path, as text.
  struct Files {
    // Stripped of blanks, because where the printed text breaks its lines depends on the layout.
    // What is searched for in it has to be stripped too.
    std::string pdf;
    // The file's bytes as written, so line breaks and indentation count: the code block is
    // compared with both.
    std::string markdown;
  };
  // Works from the PDFs, since each carries its page's address and the file names need not be
  // known. The folder must exist, or the iterator throws; the tests therefore check the exit
  // status first. Two PDFs of one address would fall on the same key and the later one read would
  // win, which is why a test that saves more than once empties the folder in between.
  std::map<std::string, Files> saved() const {
    std::map<std::string, Files> files;
    for (const auto& entry : fs::directory_iterator(work_.path() / "CSDN")) {
      if (entry.path().extension() != ".pdf") continue;
      // The page's address is read from the PDF's Subject entry; `at` throws if the entry is not
      // there, so a PDF without it fails the test and is not passed over.
      const std::string address = pdf_info(entry.path()).at("Subject");
      const std::string path = address.substr(server_.base_url().size());
      fs::path markdown = entry.path();
      // The Markdown is expected beside the PDF under the same name, differing in the extension
      // only.
      markdown.replace_extension(".md");
      // A missing Markdown file becomes an empty string. The `held` checks then fail with a
      // message, while a `not_held` check on its own would pass, so a row needs some text that
      // must be present.
      files[path] = {without_blanks(pdf_text(entry.path())),
                     fs::exists(markdown) ? file_bytes(markdown) : std::string()};
    }
    return files;
  }

  // Only given to the browser lookup in `SetUp`; nothing in these tests writes to it.
  TempDir empty_;
  // Holds the settings file and the saved pages, and is the directory each run of the program is
  // given.
  TempDir work_;
  // Lives as long as the test, so its address is the same for the saving and for the stripping of
  // addresses afterwards. The address is asked for with `base_url()` each time and not written
  // into the tests.
  FixtureServer server_{FixtureServer::Scheme::http};
};

// Saves with the default reader setting, then judges the files of each row, then the search index.
// The expectations do not stop at the first failure, so one run reports what is wrong on several
// pages; only a failed run or a missing PDF ends the test early.
TEST_F(ReaderView, EachPageKeepsItsArticleOrStaysWhole) {
  const ProgramResult run = save_all({});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto files = saved();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Must come before `files.at`, which would throw for a page without a PDF and hide which page
    // it was.
    ASSERT_TRUE(files.count(c.path)) << "no PDF of " << c.path;
    const Files& f = files.at(c.path);
    for (const auto& text : c.held) {
      EXPECT_NE(f.markdown.find(text), std::string::npos) << text << "\n" << f.markdown;
      // Both sides are without blanks: "Gauss formula" is looked for as "Gaussformula", so a line
      // break between the two words does no harm.
      EXPECT_NE(f.pdf.find(without_blanks(text)), std::string::npos) << text << "\n" << f.pdf;
    }
    for (const auto& text : c.not_held) {
      EXPECT_EQ(f.markdown.find(text), std::string::npos) << text << "\n" << f.markdown;
      EXPECT_EQ(f.pdf.find(without_blanks(text)), std::string::npos) << text << "\n" << f.pdf;
    }
    // Compared exactly, line breaks included, as these texts are about how the Markdown writes
    // things.
    for (const auto& text : c.markdown)
      EXPECT_NE(f.markdown.find(text), std::string::npos) << text << "\n" << f.markdown;
    // A formula is written as its TeX, and printed as the page's renderer drew it.
    EXPECT_EQ(f.markdown.find("DRAWN"), std::string::npos) << f.markdown;
    // Searched for as written, without stripping: the rows already give these texts without
    // blanks.
    for (const auto& text : c.pdf)
      EXPECT_NE(f.pdf.find(text), std::string::npos) << text << "\n" << f.pdf;
    for (const auto& text : c.not_printed)
      EXPECT_EQ(f.pdf.find(text), std::string::npos) << text << "\n" << f.pdf;
  }
  // The article's headline and byline are printed above it, once.
  const Files& news = files.at("/news");
  // The news page is used because its headline stands in both the title and the `h1`, so printing
  // the one above an article that keeps the other would give it twice.
  const std::string headline = without_blanks("River council votes to rebuild the stone bridge");
  EXPECT_NE(news.pdf.find(headline), std::string::npos) << news.pdf;
  // Looks for a second copy from one character after the first: a headline at 40 is searched for
  // again from 41. Were there no first copy, `npos` + 1 would wrap round to 0 and this line would
  // pass, so the expectation above it is needed as well.
  EXPECT_EQ(news.pdf.find(headline, news.pdf.find(headline) + 1), std::string::npos) << news.pdf;
  EXPECT_NE(news.pdf.find(without_blanks("Jane Reporter")), std::string::npos) << news.pdf;
  // No gutter's line numbers are left beside the code.
  EXPECT_EQ(files.at("/blog").pdf.find("123def"), std::string::npos) << files.at("/blog").pdf;

  // The index holds what the files hold: a menu's words, or a comment's, are found nowhere once
  // the reader view took the article; the article's, and those of a page kept whole, find it.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Several fixtures share an article's sentences: each must be among the pages found.
    for (const auto& text : c.held) EXPECT_EQ(found_by(text).count(c.path), 1u) << text;
    // The set must be empty over all pages, not just without this one. A phrase put in `not_held`
    // therefore may not appear in another row's kept text, above all not in a page kept whole, or
    // the search would rightly find it there.
    for (const auto& text : c.not_held) EXPECT_EQ(found_by(text), std::set<std::string>{}) << text;
  }
}

// `whole`, from the command line or the settings, saves every page as it is; `article` takes
// the article even where the page does not read as one.
TEST_F(ReaderView, WholeKeepsEveryPageAndArticleForcesTheExtract) {
  // Each round sets `whole` in one place only: the first by the option with no reader line in the
  // settings, the second by the settings with no option. Either way of asking is thus proved by
  // itself.
  for (const bool from_settings : {false, true}) {
    SCOPED_TRACE(from_settings ? "settings" : "command line");
    // Without this the second round could be judged on files left by the first.
    fs::remove_all(work_.path() / "CSDN");
    // Written anew in both rounds, so the first is sure to have no reader setting.
    write_file(work_.path() / "varrowen.ini",
               std::string("[pdf]\nengine = chromium\n") +
                   (from_settings ? "[output]\nreader = whole\n" : ""));
    const ProgramResult run = save_all(
        from_settings ? std::vector<std::string>{} : std::vector<std::string>{"--reader", "whole"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto files = saved();
    // Guards the `at` calls below, which would throw for a page that was not saved.
    ASSERT_TRUE(files.count("/news") && files.count("/blog"));
    // Phrases the first test requires to be gone from this same page, from inside the article
    // element, beside it and outside it; finding them shows that nothing was cut.
    for (const char* text : {"Share on Facebook", "Great reporting", "Most popular"}) {
      EXPECT_NE(files.at("/news").markdown.find(text), std::string::npos) << text;
      EXPECT_NE(files.at("/news").pdf.find(without_blanks(text)), std::string::npos) << text;
    }
    EXPECT_NE(files.at("/blog").markdown.find("Disqus comment"), std::string::npos);
  }

  fs::remove_all(work_.path() / "CSDN");
  // The settings ask for `whole` and the option below for `article`, so an extract in the files
  // shows that the command line wins.
  write_file(work_.path() / "varrowen.ini", "[pdf]\nengine = chromium\n[output]\nreader = whole\n");
  // Uses the joined form with an equals sign, where the round above passes the option and its
  // value as two arguments, so both spellings are exercised.
  const ProgramResult run = save_all({"--reader=article"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto files = saved();
  ASSERT_TRUE(files.count("/news"));
  EXPECT_EQ(files.at("/news").markdown.find("Great reporting"), std::string::npos);
  EXPECT_EQ(files.at("/news").pdf.find(without_blanks("We use cookies")), std::string::npos);
}

// The blog's own article keeps its exact rule: its title and body alone. With that rule
// switched off the page prints as it is laid out, clutter and all, and the reader view leaves
// it so.
TEST_F(ReaderView, TheBlogsArticleKeepsItsOwnRule) {
  // Served here and not listed in `cases()`, because what is expected of it changes with the
  // clean-up setting; for the same reason the program is run directly and not through
  // `save_all()`, which saves the listed pages.
  server_.serve("/blog-article",
                FixtureReply{200,
                             file_bytes(fs::path(VARROWEN_PDF_FIXTURES) / "current_article.html"),
                             "text/html; charset=utf-8",
                             {}});
  // The reader setting is left at its default in both rounds; only `clean` changes, so a
  // difference between the results comes from it.
  for (const bool clean : {true, false}) {
    SCOPED_TRACE(clean ? "clean-up on" : "clean-up off");
    fs::remove_all(work_.path() / "CSDN");
    write_file(work_.path() / "varrowen.ini",
               std::string("[pdf]\nengine = chromium\nclean = ") + (clean ? "on" : "off") + "\n");
    const ProgramResult run = run_program({VARROWEN_EXECUTABLE, "-q", "save", "--format",
                                           "pdf,markdown", server_.base_url() + "/blog-article"},
                                          work_.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto files = saved();
    ASSERT_TRUE(files.count("/blog-article"));
    const Files& f = files.at("/blog-article");
    // The marker has no blanks, so it can be looked for in the stripped PDF text as it is. The
    // article must be there in both rounds, or the missing clutter of the first would prove
    // nothing.
    EXPECT_NE(f.pdf.find("ArticleFirstLine"), std::string::npos);
    EXPECT_NE(f.markdown.find("ArticleFirstLine"), std::string::npos);
    // One line for both rounds: with the clean-up on `!clean` is false and the marker must not be
    // found; with it off `!clean` is true and it must be.
    EXPECT_EQ(f.pdf.find("ClutterComment") != std::string::npos, !clean) << f.pdf;
    EXPECT_EQ(f.markdown.find("ClutterComment") != std::string::npos, !clean) << f.markdown;
  }
}

}  // namespace

}  // namespace varrowen
