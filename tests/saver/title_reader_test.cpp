#include "saver/title_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/fixture_server.h"
#include "support/gzip_bomb.h"
#include "support/html_document.h"
#include "support/peak_memory.h"
#include "support/secret_service.h"

namespace varrowen {

namespace {

using namespace std::string_literals;

// What the whole-tree reading of a page gives: the first node of "//title/text()".
std::optional<std::string> title_by_xpath(const std::string& page) {
  const std::vector<std::string> texts = HtmlDocument(page).select("//title/text()");
  if (texts.empty()) return std::nullopt;
  return texts.front();
}

// The streaming read must choose the same text as the XPath over the whole tree; each case
// also states that text, so that a change in libxml2 shows up here.
TEST(TitleFromBytes, SameTextAsTheXPathOverTheWholeTree) {
  struct Case {
    const char* name;
    std::string page;
    std::optional<std::string> title;
  };
  const std::string deep_nesting = [] {
    std::string page;
    for (int i = 0; i < 300; ++i) page += "<div>";
    return page + "<title>too deep</title>";
  }();
  // Many finished parts of the tree, each freed while reading, before the title.
  std::string many_elements;
  for (int i = 0; i < 20'000; ++i) many_elements += "<p>a<!--c--><b>x</b>&amp;<br></p>\n";
  const Case cases[] = {
      {"plain", "<html><head><title>标题</title></head><body>x</body></html>", "标题"},
      {"entities", "<title>a &amp; b &lt;c&gt; &#x4E2D;&nbsp;</title>", "a & b <c> 中\u00A0"},
      {"empty title passed over", "<title></title><p>x</p><title>second</title>", "second"},
      {"blank title is a text", "<title> \n </title><title>second</title>", " \n "},
      {"spaces around the text kept", "<title>\n  x \n</title>", "\n  x \n"},
      {"title inside svg counts", "<body><svg><title>in svg</title></svg><title>t</title>",
       "in svg"},
      {"comment splits the text", "<title>a<!--c-->b</title>", "a"},
      {"comment first", "<title><!--c-->b</title>", "b"},
      {"element first", "<title><b>bold</b>tail</title>", "tail"},
      {"nested title", "<title><title>inner</title>outer</title>", "inner"},
      {"unclosed at the end", "<title>unclosed", "unclosed"},
      {"unclosed then markup", "<title>a<p>b", "a"},
      {"cdata-like text is text", "<title>t<![CDATA[x]]></title>", "t<![CDATA[x]]>"},
      {"script inside title", "<title><script>s</script>t</title>", "t"},
      {"title in script is script", "<script><title>x</title></script><title>y</title>", "y"},
      {"upper-case tag", "<TITLE>X</TITLE>", "X"},
      {"prefixed tag", "<svg:title>x</svg:title><title>y</title>", "x"},
      {"byte order mark", "\xEF\xBB\xBF<title>b</title>", "b"},
      {"NUL in the title becomes a space", "<title>a\0b</title>"s, "a b"},
      {"meta charset ignored", "<meta charset=\"gbk\"><title>中文</title>", "中文"},
      {"no title", "<html><body>x</body></html>", std::nullopt},
      {"empty page", "", std::nullopt},
      {"title after deep nesting", deep_nesting, std::nullopt},
      {"title after many elements", many_elements + "<title>a<!--c-->b</title>", "a"},
      {"title after a long page",
       std::string(100'000, 'x') + "<p>" + std::string(100'000, ' ') + "<title>late</title>",
       "late"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(title_by_xpath(c.page), c.title);
    EXPECT_EQ(title_from_bytes(c.page, false), c.title);
  }
}

TEST(TitleFromBytes, CutsTheSuffixAndNamesEmoji) {
  EXPECT_EQ(title_from_bytes("<title>A😀-CSDN博客-CSDN博客</title>", true), "A[grinning_face]");
  EXPECT_EQ(title_from_bytes("<title>A-CSDN博客</title>", false), "A-CSDN博客");
  EXPECT_EQ(title_from_bytes("<title>-CSDN博客</title>", true), "");
}

TEST(TitleFromBytes, InvalidUtf8AnywhereFailsTheRead) {
  const std::string title = "<title>t</title>";
  EXPECT_EQ(title_from_bytes(title + std::string(200'000, 'x') + "\xFF", false), std::nullopt);
  EXPECT_EQ(title_from_bytes(title + "\xED\xA0\x80", false), std::nullopt);  // a surrogate
  EXPECT_EQ(title_from_bytes("<title>\xD6\xD0\xCE\xC4</title>", false), std::nullopt);  // GBK
}

// Kept as one tree, 16 million <br> tags took 2.7 GB. Read as a stream they take one copy of
// the body (the parser's own, 63 MB) and a few MB beyond, but AddressSanitizer holds freed memory
// back (its quarantine) and adds its shadow, some 550 MB here. Each case runs in a child process,
// whose peak memory is its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kBoundKb = 1536 * 1024;
#else
constexpr long kBoundKb = 512 * 1024;
#endif
constexpr long kTags = 16'000'000;  // 64 MB, inside the client's 64 MiB limit

TEST(TitleFromBytes, ManyElementsCostNoMemoryBeyondTheBody) {
  EXPECT_EXIT(
      {
        std::string body;
        body.reserve(4 * kTags + 32);
        for (long i = 0; i < kTags; ++i) body += "<br>";
        body += "<title>late</title>";
        std::optional<std::string> title;
        const long peak = peak_kb_of([&] { title = title_from_bytes(body, false); });
        std::exit(title == "late" && peak < kBoundKb ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The same body as a 62 KB gzip answer from a loopback server.
TEST(ReadTitle, GzipAnswerInflatingTo64MbCostsNoMemoryBeyondTheBody) {
  EXPECT_EXIT(
      {
        bool held = false;
        {  // std::exit runs no destructor: the server's folder is removed before it
          FixtureServer server;
          FixtureReply reply;
          reply.body = gzip_of_repeated("<br>", kTags);
          reply.headers.emplace_back("Content-Encoding", "gzip");
          server.serve("/bomb", reply);
          HttpClient http(TrustedAuthorities::with_extra_file(server.ca_file()));
          std::optional<std::string> title = "unread";
          const long peak = peak_kb_of([&] {
            title = read_title(http, {}, server.base_url() + "/bomb", MayBeLocal::yes, true);
          });
          held = !title && peak < kBoundKb;
        }
        std::exit(held ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Our own client holds itself to the engines' rule: a page that is not local reaches no local
// service, at no step of its redirects, by address or by name, nor over a connection kept from
// a local page's read. 127.0.0.2 stands for an address on the internet (the client's test
// seam), the secret service on 127.0.0.1 for this machine's services.
TEST(ReadTitle, APageNotLocalLeadsOurClientToNoLocalService) {
  constexpr const char* kPublic = "127.0.0.2";
  SiteBesideSecret opened = open_site_beside_secret(kPublic);
  FixtureServer& site = *opened.site;
  SecretService& secret = *opened.secret;  // on the site's port of 127.0.0.1
  FixtureServer local_site(FixtureServer::Scheme::http);
  const std::string port = std::to_string(site.port());
  HttpClient http({}, HttpTestSeam{[&](const std::string& name) -> std::vector<std::string> {
                                     if (name == "localhost") return {"127.0.0.1", "::1"};
                                     // Public first would hide a client that takes the first.
                                     if (name == "both.example") return {"127.0.0.1", kPublic};
                                     return {};
                                   },
                                   {kPublic}});
  // Every kind of redirect, one after another, ending at `to`.
  const auto serve_chain = [&](const std::string& name, const std::string& to) {
    const int statuses[] = {301, 302, 307, 308};
    for (int i = 0; i < 4; ++i) {
      const std::string next = i == 3 ? to : "/" + name + std::to_string(i + 1);
      site.serve("/" + name + std::to_string(i),
                 FixtureReply{statuses[i], "", "text/plain", {{"Location", next}}});
    }
    return site.base_url() + "/" + name + "0";
  };
  site.serve("/", FixtureReply{200, "<title>Public</title>", "text/html", {}});
  local_site.serve("/local", FixtureReply{200, "<title>Local</title>", "text/html", {}});
  local_site.serve("/to-secret",
                   FixtureReply{302, "", "text/plain", {{"Location", "http://127.0.0.1:" + port}}});

  struct Case {
    const char* name;
    std::string url;
    MayBeLocal may_be_local;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"redirects ending at a loopback address",
       serve_chain("ip", "http://127.0.0.1:" + port + "/"), MayBeLocal::yes, std::nullopt},
      {"redirects ending at a name that leads here",
       serve_chain("name", "http://localhost:" + port + "/"), MayBeLocal::yes, std::nullopt},
      {"redirects ending at the local page whose connection was kept",
       serve_chain("kept", local_site.base_url() + "/local"), MayBeLocal::yes, std::nullopt},
      {"a name leading here and elsewhere is reached elsewhere alone",
       "http://both.example:" + port + "/", MayBeLocal::yes, "Public"},
      {"a local page a public search service listed", local_site.base_url() + "/local",
       MayBeLocal::no, std::nullopt},
  };
  // A connection to the local site, kept from a local page's read.
  ASSERT_EQ(read_title(http, {}, local_site.base_url() + "/local", MayBeLocal::yes, false),
            "Local");
  const std::size_t local_requests = local_site.requests().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_title(http, {}, c.url, c.may_be_local, false), c.title);
  }
  EXPECT_EQ(secret.connections(), 0);
  EXPECT_EQ(local_site.requests().size(), local_requests);

  // A page the user typed on this machine may lead anywhere here.
  EXPECT_FALSE(read_title(http, {}, local_site.base_url() + "/to-secret", MayBeLocal::yes, false));
  EXPECT_EQ(secret.connections(), 1);
}

}  // namespace

}  // namespace varrowen
