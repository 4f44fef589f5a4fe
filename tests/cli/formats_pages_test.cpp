// The formats beside the PDF end to end: fixture pages served on loopback, saved by the real
// executable under Chromium as PDF, Markdown and one-file HTML from one load of each, and each
// judged on every file it makes. The HTML is then shown by Chromium with every request refused
// and its pixels counted: each image of the fixtures is a colour of its own.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/page_engines.h"
#include "formats/markdown_file.h"
#include "formats/pandoc.h"
#include "running_program.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/png_image.h"
#include "support/temp_dir.h"
#include "text/base64.h"
#include "text/utf8.h"
#include "web/html_title.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A 1×1 GIF: what lazy-loading pages show until the picture is swapped in.
constexpr const char* kBlankGifBase64 = "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
const std::string kBlankGif = std::string("data:image/gif;base64,") + kBlankGifBase64;
const std::string kBlankGifBytes = *decode_base64(kBlankGifBase64);

// Enough to put what follows well below the first screen of the browser's tab.
constexpr const char* kLongStart =
    "<p>Start of a long page.</p><div style=\"height:2400px\">Scroll on.</div>";

// The usual lazy-loading script: an image's address moves from data-src to src once it comes
// into view.
constexpr const char* kObserverScript =
    "<script>var seen = new IntersectionObserver(function (entries) {"
    "  entries.forEach(function (entry) {"
    "    if (!entry.isIntersecting) return;"
    "    entry.target.src = entry.target.getAttribute('data-src');"
    "    seen.unobserve(entry.target);"
    "  });"
    "});"
    "document.querySelectorAll('img.lazy').forEach(function (img) { seen.observe(img); });"
    "</script>";

enum class Serving { plain, with_referer_only };

// One image a page shows: served at `path` as a PNG of one colour and size, shown `shown` times.
struct Picture {
  const char* path;
  unsigned rgb;
  int width;
  int height;
  int shown = 1;
  Serving serving = Serving::plain;
};

struct Case {
  const char* name;
  const char* path;   // where the page is served
  std::string title;  // as the PDF, the front matter and the HTML must name it
  std::string html;   // the page, UTF-8
  std::vector<Picture> pictures;
  std::string text;  // text the Markdown and the HTML must hold, written out
  std::string code;  // the Markdown's one fenced python block, when there is one
  std::vector<std::string> markdown_math;  // as the Markdown writes each formula
  std::vector<std::string> html_math;      // as the HTML shows it
};

std::string page(const std::string& title_markup, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title_markup +
         "</title></head><body>" + body + "</body></html>";
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"data-src swapped in by an observer below a long page",
       "/observed",
       "Observed",
       page("Observed", std::string(kLongStart) + "<p><img class=\"lazy\" src=\"" + kBlankGif +
                            "\" data-src=\"/img/observed.png\" alt=\"observed\"></p>" +
                            kObserverScript),
       {{"/img/observed.png", 0xD01090, 120, 80}},
       "Scroll on.",
       {},
       {},
       {}},
      {"data-original with a placeholder of the server's",
       "/original",
       "Original",
       page("Original",
            std::string(kLongStart) +
                "<p><img src=\"/img/placeholder.gif\" data-original=\"/img/original.png\" "
                "alt=\"original\"></p>"),
       {{"/img/original.png", 0x10B0D0, 100, 90}},
       {},
       {},
       {},
       {}},
      {"srcset only",
       "/srcset",
       "Srcset",
       page("Srcset", "<p>Before.</p><p><img srcset=\"/img/srcset.png 1x\" alt=\"set\"></p>"),
       {{"/img/srcset.png", 0xE07010, 110, 70}},
       {},
       {},
       {},
       {}},
      {"picture whose source the browser chose over the img's own address",
       "/picture",
       "Picture",
       page("Picture",
            "<p><picture><source srcset=\"/img/source.png\" type=\"image/png\">"
            "<img src=\"/img/fallback.png\" alt=\"picture\"></picture></p>"),
       {{"/img/source.png", 0x50E0B0, 70, 110}},
       {},
       {},
       {},
       {}},
      {"loading=lazy below a long page",
       "/lazy",
       "Lazy",
       page("Lazy", std::string(kLongStart) +
                        "<p><img loading=\"lazy\" src=\"/img/lazy.png\" alt=\"lazy\"></p>"),
       {{"/img/lazy.png", 0x6020E0, 90, 100}},
       {},
       {},
       {},
       {}},
      {"image answered only with the page's Referer",
       "/referer",
       "Referer",
       page("Referer", "<p><img src=\"/img/referer.png\" alt=\"referer\"></p>"),
       {{"/img/referer.png", 0x20C040, 130, 60, 1, Serving::with_referer_only}},
       {},
       {},
       {},
       {}},
      {"address without an extension",
       "/plain-address",
       "Plain address",
       page("Plain address", "<p><img src=\"/img/picture?id=7\" alt=\"no extension\"></p>"),
       {{"/img/picture", 0xB0B010, 80, 120}},
       {},
       {},
       {},
       {}},
      {"same image twice",
       "/twice",
       "Twice",
       page("Twice",
            "<p><img src=\"/img/twice.png\" alt=\"first\"></p><p>Between.</p>"
            "<p><img src=\"/img/twice.png\" alt=\"second\"></p>"),
       {{"/img/twice.png", 0x1040A0, 100, 60, 2}},
       {},
       {},
       {},
       {}},
      {"body written by a script",
       "/scripted",
       "Scripted",
       page("Scripted",
            "<div id=\"out\"></div><script>document.getElementById('out').innerHTML = '<p>' + "
            "['Written', 'by', 'the', 'page', 'script'].join(' ') + '</p>';</script>"),
       {},
       "Written by the page script",
       {},
       {},
       {}},
      {"title with an ampersand, angle brackets and quotes",
       "/title",
       "Fish & Chips <b> \"quoted\" 'single'",
       page("Fish &amp; Chips &lt;b&gt; \"quoted\" 'single'", "<p>Title test.</p>"),
       {},
       "Title test.",
       {},
       {},
       {}},
      {"code block and KaTeX",
       "/code-math",
       "Code and math",
       page("Code and math",
            "<p>Code:</p><pre><code class=\"language-python\">def f(x):\n\tif x &lt; 1:\n"
            "\t\treturn 1\n\n\treturn 0\n</code></pre>"
            "<p>Inline <span class=\"katex\"><span class=\"katex-mathml\"><math><semantics>"
            "<mrow><msup><mi>x</mi><mn>2</mn></msup></mrow><annotation "
            "encoding=\"application/x-tex\">x^2 + y_1</annotation></semantics></math></span>"
            "<span class=\"katex-html\" aria-hidden=\"true\">DRAWN</span></span> end.</p>"
            "<p><span class=\"katex-display\"><span class=\"katex\"><span class=\"katex-mathml\">"
            "<math display=\"block\"><semantics><mrow><mi>a</mi></mrow><annotation "
            "encoding=\"application/x-tex\">\\sum_{i=1}^n a_i &lt; b</annotation></semantics>"
            "</math></span><span class=\"katex-html\">DRAWN</span></span></span></p>"),
       {},
       "Code:",
       "def f(x):\n\tif x < 1:\n\t\treturn 1\n\n\treturn 0",
       {"$x^2 + y_1$", "$$\\sum_{i=1}^n a_i < b$$"},
       {"\\(x^2 + y_1\\)", "\\[\\sum_{i=1}^n a_i &lt; b\\]"}},
  };
  return all;
}

// "中文标题" and "这是中文正文" in GBK.
const std::string kGbkTitle = "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2";
const std::string kGbkText = "\xD5\xE2\xCA\xC7\xD6\xD0\xCE\xC4\xD5\xFD\xCE\xC4";

// How many pixels of `image` are `rgb`, give or take a step of rounding.
long pixels_of(const QImage& image, unsigned rgb) {
  const auto near = [](int a, unsigned b) { return std::abs(a - static_cast<int>(b & 0xFF)) <= 2; };
  long count = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (near(qRed(line[x]), rgb >> 16) && near(qGreen(line[x]), rgb >> 8) &&
          near(qBlue(line[x]), rgb))
        ++count;
    }
  }
  return count;
}

// The page as Chromium shows the file `html` with every request refused: the proxy it is
// given is a closed port, and loopback goes through it too. One tall screen holds a whole
// fixture page.
QImage shown_offline(const fs::path& browser, const fs::path& html) {
  const TempDir dir;
  // Copied to a plain name: the file's own may hold anything a title does.
  fs::copy_file(html, dir.path() / "page.html");
  const fs::path shot = dir.path() / "shot.png";
  RunningProgram run(
      {browser.string(), "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
       "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
       "--user-data-dir=" + (dir.path() / "profile").string(), "--window-size=1000,5000",
       "--screenshot=" + shot.string(), "file://" + (dir.path() / "page.html").string()},
      dir.path());
  const ProgramResult result = run.wait(120s);  // a guard against hanging only
  EXPECT_EQ(result.status, 0) << result.err;
  QImage image(QString::fromStdString(shot.string()));
  return image.convertToFormat(QImage::Format_RGB32);
}

// The title and source of a Markdown file's front matter, read back by pandoc's YAML reader.
std::pair<std::string, std::string> front_matter_fields(const fs::path& pandoc,
                                                        const fs::path& markdown) {
  const TempDir dir;
  write_file(dir.path() / "fields.template", "$title$\n$source$\n");
  const std::string read = command_output(
      {pandoc.string(), "--from=markdown-smart-raw_html-raw_tex-tex_math_dollars", "--to=plain",
       "--wrap=none", "--template=" + (dir.path() / "fields.template").string(),
       markdown.string()});
  const auto end = read.find('\n');
  const auto second_end = read.find('\n', end + 1);
  if (end == std::string::npos || second_end == std::string::npos) return {read, {}};
  return {read.substr(0, end), read.substr(end + 1, second_end - end - 1)};
}

// Every match of the first group of `pattern` in `text`.
std::vector<std::string> all_of(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1].str());
  return found;
}

class FormatsPages : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto found_browser = find_browser(empty_.path());
    if (!found_browser) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const auto found_pandoc = find_pandoc();
    if (!found_pandoc) GTEST_SKIP() << "pandoc is not installed (scripts/setup.sh installs it)";
    browser_ = *found_browser;
    pandoc_ = *found_pandoc;
    write_file(work_.path() / "varrowen.ini", "[pdf]\nengine = chromium\n");
  }

  ProgramResult varrowen(std::vector<std::string> args) {
    args.insert(args.begin(), VARROWEN_EXECUTABLE);
    return run_program(args, work_.path());
  }

  std::string url(const std::string& path) const { return server_.base_url() + path; }

  // One page's files, judged on all they hold; `out_text` is the program's standard output and
  // `pdf_of` the PDFs by the address they record.
  void judge(const Case& c, const std::string& out_text,
             const std::map<std::string, fs::path>& pdf_of,
             const std::map<std::string, std::string>& served) {
    const std::string address = url(c.path);
    EXPECT_NE(out_text.find("****转存【" + c.title + "】成功。\n"), std::string::npos) << out_text;
    ASSERT_TRUE(pdf_of.count(address)) << "no PDF of " << address;
    const fs::path pdf = pdf_of.at(address);
    const fs::path out = pdf.parent_path();
    const std::string stem = pdf.stem().string();
    const fs::path md_file = out / (stem + ".md");
    const fs::path html_file = out / (stem + ".html");
    const fs::path assets = out / (stem + ".assets");
    ASSERT_TRUE(fs::is_regular_file(md_file) && fs::is_regular_file(html_file));
    const std::string markdown = file_bytes(md_file);
    const std::string html = file_bytes(html_file);

    // One title and one address in every file that names them.
    EXPECT_EQ(pdf_info(pdf).at("Title"), c.title);
    EXPECT_TRUE(markdown.starts_with("---\n")) << markdown;
    const auto [title, source] = front_matter_fields(pandoc_, md_file);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(source, address);
    EXPECT_EQ(first_title_text(html), c.title);

    if (!c.text.empty()) {
      EXPECT_NE(markdown.find(c.text), std::string::npos) << markdown;
      EXPECT_NE(html.find(c.text), std::string::npos) << html;
      EXPECT_NE(without_blanks(pdf_text(pdf)).find(without_blanks(c.text)), std::string::npos);
    }
    if (!c.code.empty()) {
      // GFM lets blanks stand between the fence and the language.
      std::smatch fence;
      if (std::regex_search(markdown, fence, std::regex("```[ ]*python\n"))) {
        const auto start = static_cast<std::size_t>(fence.position(0) + fence.length(0));
        EXPECT_EQ(markdown.substr(start, c.code.size() + 5), c.code + "\n```\n") << markdown;
      } else {
        ADD_FAILURE() << "no fenced python block:\n" << markdown;
      }
    }
    for (const auto& formula : c.markdown_math) {
      EXPECT_NE(markdown.find(formula), std::string::npos) << formula << "\n" << markdown;
    }
    for (const auto& formula : c.html_math) {
      EXPECT_NE(html.find(formula), std::string::npos) << formula << "\n" << html;
    }
    EXPECT_EQ(markdown.find("DRAWN"), std::string::npos);
    EXPECT_EQ(html.find("DRAWN"), std::string::npos);

    // Every image is a file of the bytes the server sent, one file however often it is shown,
    // linked from the Markdown as often as the page shows it; none stays a web address.
    std::map<std::string, std::string> stored;  // file name -> bytes
    if (fs::exists(assets)) {
      for (const auto& entry : fs::directory_iterator(assets))
        stored[entry.path().filename().string()] = file_bytes(entry.path());
    }
    EXPECT_EQ(stored.size(), c.pictures.size());
    std::multiset<std::string> expected_links;
    for (const Picture& p : c.pictures) {
      SCOPED_TRACE(p.path);
      EXPECT_EQ(markdown.find(url(p.path)), std::string::npos);
      EXPECT_EQ(html.find(url(p.path)), std::string::npos);
      std::string file;
      for (const auto& [name, bytes] : stored) {
        if (bytes == served.at(p.path)) file = name;
      }
      if (file.empty()) {
        ADD_FAILURE() << "no file holds the bytes of " << p.path;
        continue;
      }
      EXPECT_TRUE(file.ends_with(".png")) << file;
      for (int i = 0; i < p.shown; ++i)
        expected_links.insert(markdown_link_address(stem + ".assets") + "/" + file);
    }
    const std::regex markdown_image(R"(!\[[^\]]*\]\(([^)\s]*))");
    const auto links = all_of(markdown, markdown_image);
    EXPECT_EQ(std::multiset<std::string>(links.begin(), links.end()), expected_links) << markdown;
    const std::regex html_image(R"(<img[^>]*\ssrc="([^"]*)\")");
    int shown = 0;
    for (const Picture& p : c.pictures) shown += p.shown;
    const auto sources = all_of(html, html_image);
    EXPECT_EQ(static_cast<int>(sources.size()), shown);
    for (const auto& src : sources) EXPECT_TRUE(src.starts_with("data:image/png;base64,"));

    // The PDF, printed from the same load, draws each image at its own size.
    const auto drawn = pdf_images(pdf);
    for (const Picture& p : c.pictures) {
      EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&p](const PdfImage& image) {
        return image.width == p.width && image.height == p.height;
      })) << p.path;
    }

    // With the network off the HTML still shows each image, as often as the page does.
    if (c.pictures.empty()) return;
    const QImage screen = shown_offline(browser_, html_file);
    ASSERT_FALSE(screen.isNull());
    for (const Picture& p : c.pictures) {
      SCOPED_TRACE(p.path);
      const long area = static_cast<long>(p.width) * p.height;
      EXPECT_GE(pixels_of(screen, p.rgb), p.shown * area * 3 / 4);
    }
  }

  TempDir empty_;
  TempDir work_;
  FixtureServer server_{FixtureServer::Scheme::http};
  fs::path browser_;
  fs::path pandoc_;
};

TEST_F(FormatsPages, EachPageIsWholeInEveryFormat) {
  std::map<std::string, std::string> served;  // image path -> bytes
  std::vector<std::string> addresses = {"save", "--format", "pdf,markdown,html"};
  server_.serve("/img/placeholder.gif", FixtureReply{200, kBlankGifBytes, "image/gif", {}});
  for (const Case& c : cases()) {
    server_.serve(c.path, FixtureReply{200, c.html, "text/html; charset=utf-8", {}});
    addresses.push_back(url(c.path));
    for (const Picture& p : c.pictures) {
      const std::string png = solid_png(p.width, p.height, p.rgb);
      served[p.path] = png;
      if (p.serving == Serving::plain) {
        server_.serve(p.path, FixtureReply{200, png, "image/png", {}});
        continue;
      }
      const std::string from = url(c.path);
      server_.serve(p.path, [png, from](const RecordedRequest& request) {
        const auto referer = request.headers.find("referer");
        if (referer == request.headers.end() || referer->second != from)
          return FixtureReply{403, "no", "text/plain", {}};
        return FixtureReply{200, png, "image/png", {}};
      });
    }
  }

  const ProgramResult result = varrowen(addresses);
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  // Each PDF says which page it holds; the other formats share its name.
  std::map<std::string, fs::path> pdf_of;  // source address -> PDF
  const fs::path out = work_.path() / "CSDN";
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".pdf") pdf_of[pdf_info(entry.path()).at("Subject")] = entry;
  }

  // No image was left on the web: the program says so of each one it leaves.
  EXPECT_EQ(result.err.find("web address"), std::string::npos) << result.err;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    judge(c, result.out, pdf_of, served);
  }

  // The image that needs the page's Referer was never asked for without it: the Markdown and
  // the HTML took the browser's own copy.
  for (const RecordedRequest& request : server_.requests()) {
    if (request.path == "/img/referer.png") {
      EXPECT_EQ(request.headers.count("referer"), 1u);
    }
  }
}

// The program reads a page's title as UTF-8: a GBK page, whether its header or its meta tag
// says so, is refused as a wrong address before the browser loads it, and no file is written.
TEST_F(FormatsPages, RefusesGbkPageWritingNothing) {
  ASSERT_EQ(decode_to_utf8(kGbkTitle, "gbk"), "中文标题");
  ASSERT_EQ(decode_to_utf8(kGbkText, "gbk"), "这是中文正文");
  const std::string head = "<html><head><title>" + kGbkTitle + "</title>";
  const std::string body = "</head><body><p>" + kGbkText + "</p></body></html>";
  struct GbkCase {
    const char* name;
    FixtureReply reply;
  } gbk_cases[] = {
      {"charset in the header", {200, head + body, "text/html; charset=gbk", {}}},
      {"charset in a meta tag",
       {200,
        head + "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + body,
        "text/html",
        {}}},
  };
  for (const GbkCase& c : gbk_cases) {
    SCOPED_TRACE(c.name);
    server_.serve("/gbk", c.reply);
    const ProgramResult result = varrowen({"save", "--format", "pdf,markdown,html", url("/gbk")});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE((result.out + result.err).find("您输入的不正确的网址，请重新输入。"),
              std::string::npos)
        << result.out << result.err;
    const fs::path out = work_.path() / "CSDN";
    for (const auto& name : fs::exists(out) ? names_in(out) : std::set<std::string>{}) {
      EXPECT_EQ(name.find(".pdf"), std::string::npos) << name;
      EXPECT_EQ(name.find(".md"), std::string::npos) << name;
      EXPECT_EQ(name.find(".html"), std::string::npos) << name;
    }
  }
}

}  // namespace

}  // namespace varrowen
