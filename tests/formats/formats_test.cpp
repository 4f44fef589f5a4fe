// The formats besides the PDF, written from captured pages (as the Chromium engine hands them
// over) with the real pandoc: each fixture page judged on every format it touches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "core/unique_fd.h"
#include "formats/epub_book.h"
#include "formats/front_matter.h"
#include "formats/markdown_file.h"
#include "formats/onefile_html.h"
#include "formats/output_files.h"
#include "support/env_override.h"
#include "support/epubcheck.h"
#include "support/files.h"
#include "support/html_document.h"
#include "support/temp_dir.h"
#include "support/traced_child.h"
#include "text/base64.h"

namespace varrowen {
namespace {

namespace fs = std::filesystem;

// Real images, the smallest there are: 1×1 pixels.
const std::string kPng = *decode_base64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
    "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
const std::string kGif =
    *decode_base64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
// The length of 20 is passed because the header holds zero bytes: built from a plain C string it
// would end at the first one, after four bytes. The body is plain text, so only the markers at
// both ends are those of a JPEG.
const std::string kJpeg =
    std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20) + "jpeg body" +
    "\xFF\xD9";

// Only its type is read: a book holds no WebP image.
const std::string kWebp = std::string("RIFF\x24\0\0\0WEBPVP8 ", 16);

constexpr const char* kUrl = "https://blog.example/article/1";

// Empty when no pandoc is found, which the tests turn into a skip. The 120 seconds bound one run,
// so a stuck converter fails its test instead of blocking the suite.
std::optional<Pandoc> real_pandoc() {
  auto program = find_pandoc();
  if (!program) return std::nullopt;
  return Pandoc{*program, std::chrono::seconds(120), {}};
}

// A macro and not a function, since GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper only, and the test would go on without a pandoc. It also
// declares the variable in the test's own scope.
#define REQUIRE_PANDOC(pandoc)       \
  const auto pandoc = real_pandoc(); \
  if (!pandoc) GTEST_SKIP() << "pandoc is not installed (scripts/setup.sh installs it)"

// A blog article as the clean-up script leaves it: marked, with the rest of the page hidden.
CapturedPage article(const std::string& body, std::vector<CapturedImage> images = {}) {
  CapturedPage page;
  page.url = kUrl;
  page.title = "测试文章";
  // The fragment under test sits in the innermost article element. COMMENT-BOX stands outside the
  // article, in the part marked hidden, so a format that carries this text has taken in more than
  // the article.
  page.html =
      "<html class=\"varrowen-article\"><head><title>x</title><script>var t = 1;</script></head>"
      "<body><div class=\"varrowen-path\"><h1 class=\"title-article\">测试文章</h1>"
      "<div id=\"article_content\"><div id=\"content_views\">" +
      body + "</div></div></div><div class=\"varrowen-hidden\">COMMENT-BOX</div></body></html>";
  page.images = std::move(images);
  // A fixed day, so that the source lines expected further down can spell out 2026-12-16.
  page.saved = std::chrono::sys_days(std::chrono::year(2026) / 12 / 16);
  return page;
}

// The defaulted comparison lets whole lists of blocks be compared in one EXPECT_EQ, order
// included.
struct Fenced {
  std::string language;
  std::string code;
  bool operator==(const Fenced&) const = default;
};

// GoogleTest picks this operator up to print a block when a comparison fails; without it the
// message would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Fenced& block) {
  return out << "```" << block.language << "\n" << block.code << "\n```";
}

// A newline ends a line rather than starting another, so "a\n\nb\n" gives "a", "" and "b", and an
// empty text gives no lines. A last line without a newline still counts, because the search result
// is capped at the text's size.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Every fenced code block of a Markdown text, with the language its fence names.
std::vector<Fenced> fenced_blocks(const std::string& markdown) {
  std::vector<Fenced> blocks;
  // Empty while outside a block; inside one it holds the backticks that opened it. Only a line
  // equal to them closes the block, so a block opened with four backticks may contain a line of
  // three.
  std::string fence;
  for (const auto& line : lines_of(markdown)) {
    if (fence.empty()) {
      if (line.starts_with("```")) {
        // For "```python" the fence is "```" and the rest is the language. A bare "```" finds no
        // other character, so the whole line becomes the fence and the language stays empty.
        fence = line.substr(0, line.find_first_not_of('`'));
        std::string language = line.substr(fence.size());
        language.erase(0, language.find_first_not_of(' '));
        blocks.push_back({language, ""});
        blocks.back().code = "\x01";  // no line yet
      }
    } else if (line == fence) {
      fence.clear();
      // A block closed before any line came ends up with empty code, not with the marker.
      if (blocks.back().code == "\x01") blocks.back().code.clear();
    } else {
      std::string& code = blocks.back().code;
      // The marker tells "no line yet" from "one blank line". With an empty string for both, a
      // block holding a blank line and then "a" would come out as "a" instead of "\na".
      code = code == "\x01" ? line : code + "\n" + line;
    }
  }
  return blocks;
}

// The rows of the pipe tables of a Markdown text, their cells trimmed; no separator rows.
std::vector<std::vector<std::string>> pipe_rows(const std::string& markdown) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& line : lines_of(markdown)) {
    // Drops separator rows such as "|---|:--:|", which hold nothing but these four characters. A
    // row whose cells are all blank is dropped by the same test.
    if (!line.starts_with("|") || line.find_first_not_of("|-: ") == std::string::npos) continue;
    std::vector<std::string> cells;
    std::size_t at = 1;
    // Starts behind the leading pipe and takes what stands before each further one: "| a | b |" is
    // cut at positions 4 and 8 and gives "a" and "b". Text after the last pipe is ignored, and an
    // escaped pipe would split its cell.
    while (at < line.size()) {
      const std::size_t end = line.find('|', at);
      if (end == std::string::npos) break;
      std::string cell = line.substr(at, end - at);
      cell.erase(0, cell.find_first_not_of(' '));
      // A blank cell is already empty here; the search then returns npos, which plus one is 0, so
      // the erase is harmless.
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
      at = end + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

// What a failed attempt must not leave: temporary files and folders of ours.
std::set<std::string> leftovers(const fs::path& dir) {
  std::set<std::string> found;
  for (const auto& name : names_in(dir)) {
    if (name.starts_with(".varrowen-")) found.insert(name);
  }
  return found;
}

// What a shell command writes to its standard output.
std::string output_of(const std::string& command) {
  // The stream is closed by pclose on every way out. If popen fails the pointer is null, the loop
  // below does not run and the result is empty. The command's exit status is dropped, so callers
  // have to judge by the text.
  std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
  std::string read;
  char buffer[4096];
  for (std::size_t n = 0; out && (n = fread(buffer, 1, sizeof buffer, out.get())) > 0;)
    read.append(buffer, n);
  return read;
}

// The page's Markdown as it stands in a folder: the file, and the names in its images folder.
struct MarkdownCopy {
  std::string file;
  std::set<std::string> assets;
};

// An earlier copy of the page, with an image of its own, written to `dir`.
MarkdownCopy earlier_copy(const fs::path& dir, const Pandoc& pandoc) {
  const auto written = write_markdown(
      article("<p><img src=\"/old.png\"></p>", {{"/old.png", kPng}}), dir, "page", pandoc);
  EXPECT_TRUE(written.written) << written.problem;
  return {file_bytes(dir / "page.md"), names_in(dir / "page.assets")};
}

// Runs `work` on a thread of its own that cannot open a folder outside `openable` (to read or
// sync it), as a file system that fails to sync a folder would: Landlock holds even root to
// it. False, without running it, where the kernel has no Landlock.
bool run_where_folders_cannot_be_opened(const std::vector<fs::path>& openable,
                                        const std::function<void()>& work) {
  bool held = false;
  std::thread restricted([&] {
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = LANDLOCK_ACCESS_FS_READ_DIR;
    const UniqueFd rules(
        static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0)));
    if (!rules) return;
    for (const auto& folder : openable) {
      const UniqueFd at(::open(folder.c_str(), O_PATH | O_CLOEXEC));
      landlock_path_beneath_attr rule{};
      rule.allowed_access = LANDLOCK_ACCESS_FS_READ_DIR;
      rule.parent_fd = at.get();
      if (!at || syscall(SYS_landlock_add_rule, rules.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0))
        return;
    }
    // Both hold this thread only (and what it starts).
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_landlock_restrict_self, rules.get(), 0) != 0)
      return;
    held = true;
    work();
  });
  restricted.join();
  return held;
}

struct Written {
  std::string markdown;
  std::string html;
};

// Writes both formats under one name into one folder, as a user's download would have them side by
// side, and reads them back. The checks are EXPECT and not ASSERT because ASSERT can't be used in
// a function that returns a value.
Written write_both(const CapturedPage& page, const fs::path& dir, const std::string& name,
                   const Pandoc& pandoc) {
  const auto markdown = write_markdown(page, dir, name, pandoc);
  EXPECT_TRUE(markdown.written) << markdown.problem;
  const auto html = write_onefile_html(page, dir, name, "pre { color: #222; }");
  EXPECT_TRUE(html.written) << html.problem;
  EXPECT_EQ(leftovers(dir), std::set<std::string>{});
  return {file_bytes(dir / (name + ".md")), file_bytes(dir / (name + ".html"))};
}

TEST(FormatsTest, ArticlePagesInMarkdownAndHtml) {
  REQUIRE_PANDOC(pandoc);
  struct Case {
    const char* name;
    std::string body;
    std::vector<Fenced> code;  // every code block, in order
    std::vector<std::vector<std::string>> pipe_rows;
    std::vector<std::string> markdown_has;
    std::vector<std::string> html_has;
  };
  const Case cases[] = {
      {"line-number table inside the code (highlight.js)",
       "<pre><code class=\"hljs language-python\"><table class=\"hljs-ln\"><tbody>"
       "<tr><td class=\"hljs-ln-line hljs-ln-numbers\" data-line-number=\"1\"><div "
       "class=\"hljs-ln-n\" data-line-number=\"1\"></div></td><td class=\"hljs-ln-line "
       "hljs-ln-code\" data-line-number=\"1\"><span class=\"hljs-keyword\">def</span> "
       "f(x):</td></tr>"
       "<tr><td class=\"hljs-ln-line hljs-ln-numbers\"><div class=\"hljs-ln-n\"></div></td>"
       "<td class=\"hljs-ln-line hljs-ln-code\"></td></tr>"
       "<tr><td class=\"hljs-ln-line hljs-ln-numbers\"><div class=\"hljs-ln-n\"></div></td>"
       "<td class=\"hljs-ln-line hljs-ln-code\">    return x &lt; 1</td></tr>"
       "</tbody></table></code></pre>",
       {{"python", "def f(x):\n\n    return x < 1"}},
       {},
       {},
       {}},
      {"number column beside the code (a two-cell table)",
       "<table class=\"highlighttable\"><tr><td class=\"linenos\"><div class=\"linenodiv\">"
       "<pre>1\n2\n3</pre></div></td><td class=\"code\"><div class=\"highlight\"><pre>"
       "<span class=\"kt\">int</span> main() {\n\treturn 0;\n}\n</pre></div></td></tr></table>",
       {{"text", "int main() {\n\treturn 0;\n}"}},
       {},
       {},
       {}},
      {"a highlighter's figure around its code alone",
       "<figure class=\"highlight\"><table><tr><td class=\"gutter\"><pre>1\n2</pre></td>"
       "<td class=\"code\"><pre>x = 1\ny = 2\n</pre></td></tr></table></figure>",
       {{"text", "x = 1\ny = 2"}},
       {},
       {},
       {}},
      {"list of numbers beside the code, tabs and blank lines",
       "<pre class=\"prettyprint\"><code class=\"prism language-cpp has-numbering\">"
       "#include &lt;cstdio&gt;\n\nint main() {\n\tif (1)\n\t\tputs(\"a\\tb\");\n\n\n"
       "    return 0;\n}\n</code><ul class=\"pre-numbering\"><li>1</li><li>2</li><li>3</li>"
       "</ul><div class=\"hljs-button signin\" data-title=\"登录后复制\"></div></pre>"
       "<p>then</p><pre><code class=\"lang-go\">a := 1</code><ol><li>1</li></ol></pre>",
       {{"cpp",
         "#include <cstdio>\n\nint main() {\n\tif (1)\n\t\tputs(\"a\\tb\");\n\n\n    "
         "return 0;\n}"},
        {"go", "a := 1"}},
       {},
       {},
       {}},
      {"a line per list item (prettify)",
       "<pre class=\"prettyprint linenums lang-js\"><ol class=\"linenums\"><li class=\"L0\">"
       "<span class=\"kwd\">var</span> a = 1;</li><li class=\"L1\">  <span>if (a) {</span>"
       "</li><li class=\"L2\">    b();</li><li class=\"L3\">}</li></ol></pre>",
       {{"js", "var a = 1;\n  if (a) {\n    b();\n}"}},
       {},
       {},
       {}},
      {"KaTeX",
       "<p>Inline <span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow>"
       "<msup><mi>x</mi><mn>2</mn></msup></mrow><annotation encoding=\"application/x-tex\">"
       "x^2</annotation></semantics></math></span><span class=\"katex-html\" "
       "aria-hidden=\"true\"><span class=\"base\">DRAWN</span></span></span> end.</p>"
       "<p><span class=\"katex-display\"><span class=\"katex\"><span class=\"katex-mathml\">"
       "<math display=\"block\"><semantics><mrow><mi>a</mi></mrow><annotation "
       "encoding=\"application/x-tex\">\\sum_{i=1}^n a_i &lt; b</annotation></semantics>"
       "</math></span><span class=\"katex-html\">DRAWN</span></span></span></p>",
       {},
       {},
       {"$x^2$", "$$\\sum_{i=1}^n a_i < b$$"},
       {"\\(x^2\\)", "\\[\\sum_{i=1}^n a_i &lt; b\\]"}},
      {"MathJax 2",
       "<p>Euler <span class=\"MathJax_Preview\" style=\"color: inherit;\"></span><span "
       "class=\"MathJax\" id=\"MathJax-Element-1-Frame\"><nobr>DRAWN</nobr></span><script "
       "type=\"math/tex\" id=\"MathJax-Element-1\">e^{i\\pi}+1=0</script> and</p>"
       "<div class=\"MathJax_Display\"><span class=\"MathJax\">DRAWN</span></div>"
       "<script type=\"math/tex; mode=display\">a \\lt b</script>",
       {},
       {},
       {"$e^{i\\pi}+1=0$", "$$a \\lt b$$"},
       {"\\(e^{i\\pi}+1=0\\)", "\\[a \\lt b\\]"}},
      {"MathJax 3, with its TeX and with MathML alone",
       "<p>Then <mjx-container class=\"MathJax\" jax=\"CHTML\"><mjx-math class=\"MJX-TEX\">"
       "<mjx-mi>DRAWN</mjx-mi></mjx-math><mjx-assistive-mml display=\"inline\"><math "
       "xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mi>y</mi><annotation "
       "encoding=\"application/x-tex\">\\frac{1}{y}</annotation></semantics></math>"
       "</mjx-assistive-mml></mjx-container> so</p><mjx-container class=\"MathJax\" "
       "jax=\"CHTML\" display=\"true\"><mjx-math>DRAWN</mjx-math><mjx-assistive-mml "
       "display=\"block\"><math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\">"
       "<mi>z</mi><mo>=</mo><mn>3</mn></math></mjx-assistive-mml></mjx-container>",
       {},
       {},
       {"$\\frac{1}{y}$", "$$z = 3$$"},
       {"\\(\\frac{1}{y}\\)", "<math"}},
      {"simple table",
       "<table><thead><tr><th>h1</th><th>h2</th></tr></thead><tbody><tr><td>a</td><td>b</td>"
       "</tr><tr><td>c</td><td>d</td></tr></tbody></table>",
       {},
       {{"h1", "h2"}, {"a", "b"}, {"c", "d"}},
       {},
       {"<td>d</td>"}},
      {"nested table",
       "<table><tr><th>h1</th><th>h2</th></tr><tr><td><table><tr><td>inner</td></tr></table>"
       "</td><td>b</td></tr></table>",
       {},
       {},
       {"<td>inner</td>", "<td>b</td>"},
       {"<td>inner</td>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const auto written = write_both(article(c.body), dir.path(), "文章", *pandoc);
    EXPECT_EQ(fenced_blocks(written.markdown), c.code) << written.markdown;
    EXPECT_EQ(pipe_rows(written.markdown), c.pipe_rows) << written.markdown;
    for (const auto& piece : c.markdown_has)
      EXPECT_NE(written.markdown.find(piece), std::string::npos) << piece << "\n"
                                                                 << written.markdown;
    for (const auto& piece : c.html_has)
      EXPECT_NE(written.html.find(piece), std::string::npos) << piece << "\n" << written.html;
    for (const auto* text : {&written.markdown, &written.html}) {
      EXPECT_EQ(text->find("DRAWN"), std::string::npos) << *text;
      EXPECT_EQ(text->find("COMMENT-BOX"), std::string::npos) << *text;  // hidden by the clean-up
    }
    // The HTML shows the same code, line for line.
    std::vector<std::string> shown_code;
    for (const auto& block : c.code) shown_code.push_back(block.code);
    auto html_code = HtmlDocument(written.html).select("//pre/code");
    for (auto& code : html_code) {
      if (code.ends_with('\n')) code.pop_back();
    }
    EXPECT_EQ(html_code, shown_code);
  }
}

TEST(FormatsTest, ImagesAreStoredOnceByContentAndType) {
  REQUIRE_PANDOC(pandoc);
  // Each image tests another way of naming a picture: relative and absolute addresses of the same
  // file, a copy under another name, no extension, only a srcset, a picture source, and a lazy
  // image whose src is a tiny inline GIF while data-src holds the real address. The last lines add
  // what the HTML must lose: scripts, a frame, an event handler and a javascript link.
  const std::string body =
      "<p><img src=\"/img/a.png\" alt=\"a\" width=\"30\" onerror=\"alert(1)\">"
      "<img src=\"https://blog.example/img/a.png\" alt=\"a again\">"
      "<img src=\"/img/copy-of-a.png\" srcset=\"/img/a-2x.png 2x\"></p>"
      "<p><img src=\"/img/photo\" alt=\"no extension\"></p>"
      "<p><img srcset=\"/img/set.png 1x, /img/set-2x.png 2x\" alt=\"one of a set\"></p>"
      "<picture><source srcset=\"/img/pic.webp\" type=\"image/webp\">"
      "<img src=\"/img/pic-fallback.png\" alt=\"the source shown\"></picture>"
      "<p><img class=\"lazy\" src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" "
      "data-src=\"/img/late.gif\"></p>"
      "<p><img src=\"/img/missing.png\"><img src=\"/img/error\"></p>"
      "<p><a href=\"javascript:alert(1)\">x</a><a href=\"../other\">rel</a></p>"
      "<script>alert(1)</script><iframe src=\"https://ads.example/\"></iframe>";
  // What the browser received, as address and bytes. The first entry has to serve both spellings
  // of a.png. The bytes for set-2x.png are a GIF with a tail, so its name must not decide its
  // type. missing.png has no entry, and the entry for /img/error is a web page, which gives the
  // two reasons in the note below.
  const CapturedPage page =
      article(body, {{"/img/a.png", kPng},
                     {"/img/copy-of-a.png", kPng},
                     {"https://blog.example/img/photo", kJpeg},
                     {"/img/late.gif", kGif},
                     {"/img/set-2x.png", kGif + "2x"},
                     {"/img/pic.webp", kWebp},
                     {"/img/error", "<html><body>403 Forbidden</body></html>"}});
  const TempDir dir;
  // Spaces, non-ASCII letters and parentheses in one name: the links into the assets folder have
  // to be encoded, as a bare ")" would end a Markdown link too early.
  const std::string name = "图片 测试 (1)";
  const auto markdown = write_markdown(page, dir.path(), name, *pandoc);
  ASSERT_TRUE(markdown.written) << markdown.problem;
  EXPECT_EQ(markdown.image_note, "2 images stay a web address: 1 not received, 1 not an image");
  const auto html = write_onefile_html(page, dir.path(), name, "");
  ASSERT_TRUE(html.written) << html.problem;
  EXPECT_EQ(leftovers(dir.path()), std::set<std::string>{});

  // One file per distinct image, named by content and sniffed type, byte for byte.
  const fs::path assets = dir.path() / (name + ".assets");
  // Keyed by extension, so of the two GIF files only one is kept here. That is why .gif isn't
  // checked by type below; the multiset covers both.
  std::map<std::string, std::string> by_type;
  for (const auto& file : names_in(assets)) {
    by_type[fs::path(file).extension().string()] = file_bytes(assets / file);
  }
  // A multiset, so that an image stored twice would show. The seven images received come down to
  // five files, since three of them share the bytes of kPng.
  std::multiset<std::string> stored;
  for (const auto& file : names_in(assets)) stored.insert(file_bytes(assets / file));
  EXPECT_EQ(stored, (std::multiset<std::string>{kPng, kJpeg, kGif, kGif + "2x", kWebp}));
  EXPECT_EQ(by_type[".png"], kPng);
  EXPECT_EQ(by_type[".jpg"], kJpeg);
  EXPECT_EQ(by_type[".webp"], kWebp);

  // Every image link of the Markdown leads to a file of the folder, from the file's own folder.
  const std::string md = file_bytes(dir.path() / (name + ".md"));
  std::size_t local = 0;
  // Finds plain links as well as images, as both contain "](". Addresses that start with http are
  // passed over, which leaves the links into the folder.
  for (std::size_t at = 0; (at = md.find("](", at)) != std::string::npos; ++at) {
    const std::size_t end = md.find(')', at + 2);
    std::string address = md.substr(at + 2, end - at - 2);
    if (address.starts_with("http")) continue;
    std::string decoded;
    for (std::size_t i = 0; i < address.size(); ++i) {
      if (address[i] == '%') {
        // Turns "%20" into a space: "20" read in base 16 is 32. Bytes above 127, as in encoded
        // Chinese letters, are put back one at a time and together form the UTF-8 name again. The
        // step of two below, with the loop's own, passes the whole escape.
        decoded += static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += address[i];
      }
    }
    EXPECT_TRUE(fs::is_regular_file(dir.path() / decoded)) << address;
    ++local;
  }
  // Three links to the PNG (two spellings of a.png and its copy), then one each for the photo, the
  // set, the picture source and the lazy image.
  EXPECT_EQ(local, 7u) << md;
  EXPECT_EQ(md.find("/img/a.png"), std::string::npos) << md;
  EXPECT_EQ(md.find("/img/late.gif"), std::string::npos) << md;
  EXPECT_NE(md.find("https://blog.example/img/missing.png"), std::string::npos) << md;
  EXPECT_NE(md.find("https://blog.example/other"), std::string::npos) << md;

  // The one-file HTML: no script of any kind, every image received inlined.
  const std::string page_html = file_bytes(dir.path() / (name + ".html"));
  // Searched as plain text in the whole file. srcset is on the list because a browser may prefer
  // it to src and would then fetch from the web what is already inlined.
  for (const char* unsafe : {"<script", "<iframe", "onerror", "javascript:", "srcset"}) {
    EXPECT_EQ(page_html.find(unsafe), std::string::npos) << unsafe << page_html;
  }
  // Unlike the assets folder, one file can't share an image between tags by address, so the PNG is
  // expected three times here.
  std::multiset<std::string> inlined;
  std::vector<std::string> remote;
  for (const auto& src : HtmlDocument(page_html).select("//img/@src")) {
    if (src.starts_with("data:")) {
      // A data address carries its base64 text after the first comma; the type in front of it
      // isn't checked here.
      inlined.insert(*decode_base64(src.substr(src.find(',') + 1)));
    } else {
      remote.push_back(src);
    }
  }
  EXPECT_EQ(inlined,
            (std::multiset<std::string>{kPng, kPng, kPng, kJpeg, kGif, kGif + "2x", kWebp}));
  EXPECT_EQ(remote, (std::vector<std::string>{"https://blog.example/img/missing.png",
                                              "https://blog.example/img/error"}));
  EXPECT_NE(page_html.find("本文转存自：https://blog.example/article/1（2026-12-16）"),
            std::string::npos);
}

// The front matter read back by pandoc's own YAML reader.
// A folder of images is saved once it has its name, as a file is: an output folder that cannot
// be synced afterwards does not make it count as not written.
TEST(FormatsTest, FolderInPlaceStaysWhenTheOutputFolderIsNotSynced) {
  if (!kTracingSupported) GTEST_SKIP() << "the tracing of system calls is written for x86-64";
  TempDir dir;
  const int status = run_with_syncs_failing_after_a_rename([&] {
    FolderInPlace folder(dir.path());
    folder.add("a.png", kPng);
    folder.put_in_place(dir.path() / "a.assets");
    return 0;
  });
  EXPECT_EQ(status, 0) << "put_in_place() threw";
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.assets"}));
  EXPECT_EQ(file_bytes(dir.path() / "a.assets" / "a.png"), kPng);
}

TEST(FormatsTest, FrontMatterReadsBack) {
  REQUIRE_PANDOC(pandoc);
  CapturedPage page = article("<p>text</p>");
  page.title = "A & B <C> \"quoted\" 'single': colon # hash C:\\path";
  page.url = "https://blog.example/a?x=1&y=\"2\"#frag";
  page.metadata.author = "张三: \"作者\"";
  page.metadata.published = "2024-01-02";
  const TempDir dir;
  const auto written = write_markdown(page, dir.path(), "page", *pandoc);
  ASSERT_TRUE(written.written) << written.problem;
  write_file(dir.path() / "fields.template", "$title$\n$source$\n$author$\n$published$\n$saved$\n");
  const std::string command =
      "'" + pandoc->program.string() +
      "' --from=markdown-smart-raw_html-raw_tex-tex_math_dollars --to=plain --wrap=none "
      "--template='" +
      (dir.path() / "fields.template").string() + "' '" + (dir.path() / "page.md").string() + "'";
  const std::string read = output_of(command);
  const auto fields = lines_of(read);
  ASSERT_GE(fields.size(), 5u) << read;
  EXPECT_EQ(fields[0], page.title);
  EXPECT_EQ(fields[1], page.url);
  EXPECT_EQ(fields[2], *page.metadata.author);
  EXPECT_EQ(fields[3], *page.metadata.published);
  EXPECT_TRUE(fields[4].starts_with("2026-12-1")) << fields[4];
}

// The title as the page's <title> holds it, line breaks and indents too, is one line in the
// front matter; the text of the title is kept.
TEST(FormatsTest, FrontMatterTitleIsOneLine) {
  CapturedPage page = article("<p>text</p>");
  page.title = "\n            欲張りなイヌ\t\u3000…  “A”\n        ";
  const std::string yaml = front_matter(page);
  EXPECT_NE(yaml.find("\ntitle: \"欲張りなイヌ … “A”\"\n"), std::string::npos) << yaml;
}

// --skip-saved reads back what the writers wrote: each file holds the address it was saved
// from, whatever its quotes and ampersands, and no other (not even one it starts with), and only
// where the writer put it (the front matter, the HTML's head), not in the article's text.
TEST(FormatsTest, WrittenFilesTellTheAddressTheyWereSavedFrom) {
  const TempDir dir;
  CapturedPage page = article("<p>source: \"https://blog.example/other\"</p>");
  page.url = "https://blog.example/a?x=1&y=\"2\"#frag";
  write_file(dir.path() / "page.md",
             front_matter(page) + "source: \"https://blog.example/other\"\n");
  ASSERT_TRUE(write_onefile_html(page, dir.path(), "page", "").written);
  write_file(dir.path() / "body.html",
             "<html><head></head><body><meta name=\"source\" "
             "content=\"https://blog.example/other\"></body></html>");
  struct Case {
    const char* name;
    const char* file;
    std::string url;
    bool saved_from;
  };
  const Case cases[] = {
      {"its own address", "page", page.url, true},
      {"an address it starts with", "page", "https://blog.example/a?x=1", false},
      {"one the article's text names", "page", "https://blog.example/other", false},
      {"no such file", "absent", page.url, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdown_saved_from(dir.path() / (std::string(c.file) + ".md"), c.url), c.saved_from);
    EXPECT_EQ(onefile_html_saved_from(dir.path() / (std::string(c.file) + ".html"), c.url),
              c.saved_from);
  }
  EXPECT_FALSE(onefile_html_saved_from(dir.path() / "body.html", "https://blog.example/other"));
}

// A converter that hangs, crashes or fails half-way costs that file only: nothing partial is
// left, and an earlier copy stays as it was.
TEST(FormatsTest, FailingConverterLeavesEarlierCopy) {
  REQUIRE_PANDOC(pandoc);
  struct Case {
    const char* name;
    const char* script;
    const char* problem;  // part of what the failure says
  };
  const Case cases[] = {
      {"hangs", "#!/bin/sh\nexec /bin/sleep 600\n", "ran past 2 s"},
      {"crashes", "#!/bin/sh\nkill -SEGV $$\n", "killed by signal 11"},
      {"writes part of a file and fails",
       "#!/bin/sh\nfor a; do case \"$a\" in --output=*) printf '# part' > \"${a#--output=}\";; "
       "esac; done\necho 'Error: cannot go on' >&2\nexit 1\n",
       "status 1, Error: cannot go on"},
  };
  const std::string body = "<p><img src=\"/new.gif\"></p>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const MarkdownCopy earlier = earlier_copy(dir.path(), *pandoc);
    ASSERT_EQ(earlier.assets.size(), 1u);

    const TempDir bin;
    write_file(bin.path() / "pandoc", c.script);
    fs::permissions(bin.path() / "pandoc", fs::perms::owner_all);
    const EnvOverride path("PATH", bin.path().string());
    const auto stand_in = find_pandoc();
    ASSERT_EQ(stand_in, bin.path() / "pandoc");
    const Pandoc bounded{*stand_in, std::chrono::seconds(2), {}};

    const auto written =
        write_markdown(article(body, {{"/new.gif", kGif}}), dir.path(), "page", bounded);
    EXPECT_FALSE(written.written);
    EXPECT_NE(written.problem.find(c.problem), std::string::npos) << written.problem;
    EXPECT_EQ(file_bytes(dir.path() / "page.md"), earlier.file);
    EXPECT_EQ(names_in(dir.path() / "page.assets"), earlier.assets);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"page.assets", "page.md"}));

    const auto book = write_epub({article(body, {{"/new.gif", kGif}})}, "书", dir.path(),
                                 "书（合集）.epub", bounded);
    EXPECT_NE(book.problem.find(c.problem), std::string::npos) << book.problem;
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"page.assets", "page.md"}));
  }
}

// A Markdown file that fails once it is written, where only putting it in place is left (the
// output folder cannot be synced), leaves the earlier file and its images folder as they were:
// the new page's file does not stand beside the earlier images, nor its images beside the
// earlier file.
TEST(FormatsTest, MarkdownFailingAsItIsPutInPlaceLeavesEarlierPair) {
  REQUIRE_PANDOC(pandoc);
  struct Case {
    const char* name;
    std::string body;
    std::vector<CapturedImage> images;
  };
  const Case cases[] = {
      {"new page without images", "<p>No images now.</p>", {}},
      {"new page with other images", "<p><img src=\"/new.gif\"></p>", {{"/new.gif", kGif}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir, work, bin;
    const MarkdownCopy earlier = earlier_copy(dir.path(), *pandoc);
    ASSERT_EQ(earlier.assets.size(), 1u);

    // The converter's part is done by a stand-in, which opens no folder.
    write_file(bin.path() / "pandoc",
               "#!/bin/sh\nfor a; do case \"$a\" in --output=*) printf 'New text.\\n' > "
               "\"${a#--output=}\";; esac; done\n");
    fs::permissions(bin.path() / "pandoc", fs::perms::owner_all);
    const Pandoc stand_in{bin.path() / "pandoc", std::chrono::seconds(60), {}};
    const EnvOverride tmpdir("TMPDIR", work.path().string());
    FormatWritten written;
    if (!run_where_folders_cannot_be_opened({work.path(), "/proc"}, [&] {
          written = write_markdown(article(c.body, c.images), dir.path(), "page", stand_in);
        }))
      GTEST_SKIP() << "this kernel has no Landlock to refuse the folder with";

    EXPECT_FALSE(written.written);
    EXPECT_NE(written.problem.find("Permission denied"), std::string::npos) << written.problem;
    EXPECT_EQ(file_bytes(dir.path() / "page.md"), earlier.file);
    EXPECT_EQ(names_in(dir.path() / "page.assets"), earlier.assets);
    EXPECT_EQ(file_bytes(dir.path() / "page.assets" / *earlier.assets.begin()), kPng);
    for (const auto& name : names_in(dir.path())) EXPECT_FALSE(name.ends_with(".part")) << name;
  }
}

TEST(FormatsTest, EpubOfSeveralArticlesPassesEpubcheck) {
  REQUIRE_PANDOC(pandoc);
  if (std::system("command -v epubcheck > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "epubcheck is not installed (scripts/setup.sh installs it)";
  std::vector<CapturedPage> chapters = {
      article("<h1>第一节</h1><p>正文 <img src=\"/a.png\"> <img src=\"/missing.png\"></p>"
              "<pre><code class=\"language-c\">int a;\n\tint b;</code></pre>",
              {{"/a.png", kPng}}),
      article("<h2>Math</h2><p><script type=\"math/tex\">x^2</script> and <img src=\"/a.png\"> "
              "<img src=\"/b.gif\"> <img src=\"/c.webp\"></p><table><tr><td><table><tr><td>n"
              "</td></tr></table></td></tr></table>",
              {{"/a.png", kPng}, {"/b.gif", kGif}, {"/c.webp", kWebp}}),
  };
  chapters[1].title = "第二篇 & <二>";
  chapters[1].url = "https://blog.example/article/2";
  const TempDir dir;
  const std::string file = "关键词（合集）.epub";
  const auto written = write_epub(chapters, "关键词", dir.path(), file, *pandoc);
  ASSERT_TRUE(written.written) << written.problem;
  EXPECT_EQ(written.image_note, "chapter 1: 1 image stays a web address: 1 not received");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{file});
  const fs::path report = dir.path() / "epubcheck.txt";
  EXPECT_EQ(std::system(epubcheck_command(dir.path() / file, report).c_str()), 0)
      << file_bytes(report);
  EXPECT_EQ(file_bytes(report).find("ERROR"), std::string::npos) << file_bytes(report);

  // Read back: each chapter's source under its heading, the images inside the book, and an
  // image that was not received or that readers need not show (WebP) as a link.
  const std::string text =
      output_of("'" + pandoc->program.string() + "' --from=epub --to=gfm --wrap=none '" +
                (dir.path() / file).string() + "'");
  for (const auto* piece :
       {"# 测试文章\n\n本文转存自：https://blog.example/article/1（2026-12-16）",
        "# 第二篇 & \\<二\\>\n\n本文转存自：https://blog.example/article/2（2026-12-16）",
        "(https://blog.example/missing.png)", "(https://blog.example/c.webp)"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  }
  std::size_t images = 0;
  for (std::size_t at = 0; (at = text.find("![", at)) != std::string::npos; ++at) ++images;
  EXPECT_EQ(images, 3u) << text;
}

}  // namespace
}  // namespace varrowen
