// What the saver promises, under both engines: the real wkhtmltopdf and Chromium for pages that
// are saved, stand-ins (a script, a fake browser) to make them hang, die or break off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "core/unique_fd.h"
#include "core/verbosity.h"
#include "engine/both_engines.h"
#include "engine/chromium_browser.h"
#include "engine/chromium_engine.h"
#include "engine/wkhtmltopdf_engine.h"
#include "formats/pandoc.h"
#include "pdf/whole_pdf.h"
#include "process/child_process.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/process_probe.h"
#include "support/secret_service.h"
#include "support/temp_dir.h"
#include "support/verbose_attempts.h"
#include "web/local_network.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kEarlierPdf = "%PDF-1.4 earlier good file\nstartxref\n9\n%%EOF\n";

// The browser's profile folders left in `tmp`.
int profiles_in(const fs::path& tmp) {
  int found = 0;
  for (const auto& name : names_in(tmp))
    if (name.starts_with("varrowen-browser-")) ++found;
  return found;
}

// The fake browser as "chromium" in `bin`, answering as `mode` says ("whole", "garbage", …).
void put_fake_browser(const fs::path& bin, const std::string& mode) {
  write_file(bin / "mode", mode);
  fs::create_symlink(VARROWEN_FAKE_BROWSER, bin / "chromium");
}

// Settings that save with the stand-in browser put in `bin`.
EngineSetup fake_browser_settings(const fs::path& bin) {
  EngineSetup settings;
  settings.search_dir = bin;
  settings.engine.choice = EngineChoice::chromium;
  return settings;
}

// wkhtmltopdf stand-ins get its arguments, the output last; "whole.pdf" lies beside them.
const std::string kStandInHead =
    "#!/bin/sh\nPATH=/usr/bin:/bin\nfor out; do :; done\nhere=$(dirname \"$0\")\n";
const std::string kStandInHangs = "head -c 20 \"$here/whole.pdf\" > \"$out\"\nsleep 30 &\nwait\n";
const std::string kStandInDiesOnce =
    "n=$(cat \"$here/runs\" 2>/dev/null || echo 0); echo $((n + 1)) > \"$here/runs\"\n"
    "if [ \"$n\" = 0 ]; then head -c 40 \"$here/whole.pdf\" > \"$out\"; kill -KILL $$; fi\n"
    "cat \"$here/whole.pdf\" > \"$out\"\n";
const std::string kStandInShort = "head -c 40 \"$here/whole.pdf\" > \"$out\"\n";

class EngineTest : public BothEnginesTest {
 protected:
  void SetUp() override {
    BothEnginesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FixtureReply page;
    page.body =
        "<html><head><meta charset=\"utf-8\"><title>页面</title></head>"
        "<body><h1>中文页面</h1><p>PageBodyText</p></body></html>";
    site_.serve("/ok", page);
    FixtureReply gone = page;
    gone.status = 404;
    gone.body = "<html><head><title>404</title></head><body><p>NotFoundPageText</p></body></html>";
    site_.serve("/gone", gone);
    settings_.engine.time_limit = 120s;
  }

  // Puts a stand-in where the engine's program is looked for first.
  void use_stand_in(const std::string& script, const std::string& fake_mode) {
    settings_.search_dir = bin_.path();
    if (GetParam() == Engine::wkhtmltopdf) {
      write_file(bin_.path() / "whole.pdf", file_bytes(out_.path() / "whole.src"));
      write_file(bin_.path() / "wkhtmltopdf", kStandInHead + script);
      fs::permissions(bin_.path() / "wkhtmltopdf", fs::perms::owner_all);
    } else {
      put_fake_browser(bin_.path(), fake_mode);
    }
  }

  TempDir bin_;
};

INSTANTIATE_TEST_SUITE_P(BothEngines, EngineTest,
                         ::testing::Values(Engine::wkhtmltopdf, Engine::chromium), engine_name);

// Successive attempts on one page, with the engines of one command: a failed attempt keeps the
// earlier file and leaves nothing else; a browser that broke is replaced by the next attempt.
TEST_P(EngineTest, AttemptsKeepTheSaversPromise) {
  struct Case {
    const char* name;
    std::string path;       // on the site, or a whole address
    std::string stand_in;   // wkhtmltopdf's; empty for the real one
    std::string fake_mode;  // the fake browser's; empty for the real one
    std::chrono::seconds limit;
    std::vector<bool> attempts;
  };
  const Case cases[] = {
      {"success", "/ok", "", "", 120s, {true}},
      {"an error page still renders", "/gone", "", "", 120s, {true}},
      {"unreachable page", "http://127.0.0.1:1/", "", "", 120s, {false}},
      {"hang past the time limit", "/ok", kStandInHangs, "hangs", 2s, {false}},
      {"killed in the middle of a print",
       "/ok",
       kStandInDiesOnce,
       "dies-once",
       120s,
       {false, true}},
      {"stream ends early", "/ok", kStandInShort, "short", 120s, {false}},
  };
  // A whole PDF for the stand-ins to copy.
  settings_.engine.choice = EngineChoice::automatic;
  {
    const EngineSetup real = settings_;
    ASSERT_TRUE(convert_page(real, site_.base_url() + "/ok", out_.path(), "whole.src", "Page"));
  }
  settings_.engine.choice = choice_of(GetParam());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : names_in(bin_.path())) fs::remove(bin_.path() / name);
    settings_.search_dir = empty_.path();
    if (!c.stand_in.empty()) use_stand_in(c.stand_in, c.fake_mode);
    settings_.engine.time_limit = c.limit;
    const std::string url = c.path.starts_with("http") ? c.path : site_.base_url() + c.path;
    {
      PageEngines engines(settings_, {});
      for (std::size_t i = 0; i < c.attempts.size(); ++i) {
        SCOPED_TRACE("attempt " + std::to_string(i + 1));
        write_file(out_.path() / "page.pdf", kEarlierPdf);
        testing::internal::CaptureStderr();
        EXPECT_EQ(convert_page(engines, url, out_.path(), "page.pdf", "Page"), c.attempts[i]);
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.attempts[i]) {
          EXPECT_TRUE(whole_pdf_at(out_.path() / "page.pdf"));
          EXPECT_EQ(said, "");
        } else {
          EXPECT_EQ(file_bytes(out_.path() / "page.pdf"), kEarlierPdf);
          EXPECT_NE(said.find("page.pdf"), std::string::npos) << said;
        }
        EXPECT_EQ(names_in(out_.path()), (std::set<std::string>{"page.pdf", "whole.src"}));
      }
      if (c.limit < 10s && GetParam() == Engine::chromium) {
        EXPECT_EQ(engines.browser_pid(), -1) << "a browser that hung is killed";
      }
    }
    EXPECT_EQ(profiles_in(tmp_.path()), 0) << "the profile goes with the command";
  }
}

// No page pulls a local file into its PDF, whatever way it tries.
TEST_P(EngineTest, LocalFilesStayLocal) {
  FixtureReply reply;
  reply.body =
      "<html><head><meta charset=\"utf-8\"><title>本地</title>"
      "<script src=\"file:///etc/passwd\"></script></head><body><p>LocalProbePage</p>"
      "<iframe src=\"file:///etc/passwd\" width=\"600\" height=\"400\"></iframe>"
      "<object data=\"file:///etc/passwd\" type=\"text/plain\" width=\"600\" height=\"400\">"
      "</object><img src=\"file:///etc/passwd\" alt=\"\">"
      "<pre id=\"x\"></pre><script>"
      "try { var r = new XMLHttpRequest(); r.open('GET', 'file:///etc/passwd', false); r.send();"
      " document.getElementById('x').textContent = r.responseText; } catch (e) {}"
      "</script></body></html>";
  site_.serve("/local", reply);
  ASSERT_TRUE(
      convert_page(settings_, site_.base_url() + "/local", out_.path(), "local.pdf", "Page"));
  const std::string text = pdf_text(out_.path() / "local.pdf");
  EXPECT_NE(text.find("LocalProbePage"), std::string::npos) << text;
  EXPECT_EQ(text.find("root:"), std::string::npos) << text;
  EXPECT_EQ(text.find("/usr/sbin/nologin"), std::string::npos) << text;
}

// The extra authorities are trusted as roots: a page is saved whatever chain its server sends.
// Under an authority not given Chromium refuses it (wkhtmltopdf checks no certificates).
TEST_P(EngineTest, TrustsTheExtraAuthoritiesAsRoots) {
  FixtureServer with_authority(FixtureServer::Scheme::https);
  FixtureServer own_only(FixtureServer::Scheme::https_own_certificate_only);
  const std::string its_authority = file_bytes(own_only.ca_file());
  const std::string another = file_bytes(with_authority.ca_file());
  struct Case {
    const char* name;
    FixtureServer* site;
    std::string authorities;  // PEM
    bool saved;
  };
  const Case cases[] = {
      {"its authority given, and sent in the chain", &with_authority, another, true},
      {"its authority given, its own certificate sent alone", &own_only, its_authority, true},
      {"another authority given", &own_only, another, false},
      {"no authority given", &own_only, "", false},
  };
  FixtureReply page;
  page.body = "<html><head><title>s</title></head><body>SecurePageText</body></html>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (GetParam() == Engine::wkhtmltopdf && !c.saved) continue;
    c.site->serve("/s", page);
    PageEngines engines(settings_, c.authorities);
    testing::internal::CaptureStderr();
    const bool saved =
        convert_page(engines, c.site->base_url() + "/s", out_.path(), "s.pdf", "Page");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(saved, c.saved) << said;
    if (saved) {
      EXPECT_NE(pdf_text(out_.path() / "s.pdf").find("SecurePageText"), std::string::npos);
      fs::remove(out_.path() / "s.pdf");
    } else {
      EXPECT_NE(said.find("ERR_CERT_AUTHORITY_INVALID"), std::string::npos) << said;
    }
  }
}

// The real Chromium alone (no wkhtmltopdf is looked for), with time for a loaded machine and
// its profiles in a TMPDIR of their own, and a site serving one page of text.
struct ChromiumAndSite {
  ChromiumAndSite(FixtureServer::Scheme scheme, const std::string& path, const std::string& title,
                  const std::string& text)
      : site(scheme) {
    FixtureReply page;
    page.body = "<html><head><title>" + title + "</title></head><body>" + text + "</body></html>";
    site.serve(path, page);
    settings.search_dir = tmp.path() / "none";
    settings.engine.choice = EngineChoice::chromium;
    settings.engine.time_limit = 120s;
  }

  TempDir tmp, out;
  EnvOverride tmpdir{"TMPDIR", tmp.path().string()};
  FixtureServer site;
  EngineSetup settings;
};

// Formats beyond the PDF are made by Chromium alone: "auto" takes it even where wkhtmltopdf
// is found, and "wkhtmltopdf" gives no engine, saying why.
TEST(ChromiumEngineTest, FormatsBeyondThePdfChooseChromium) {
  TempDir bin;
  write_file(bin.path() / "wkhtmltopdf", kStandInHead + "exit 1\n");
  fs::permissions(bin.path() / "wkhtmltopdf", fs::perms::owner_all);
  struct Case {
    const char* name;
    EngineChoice choice;
    OutputFormats formats;
    bool chromium;  // else wkhtmltopdf
    bool none;
  };
  const OutputFormats pdf{};
  const OutputFormats markdown{true, true, false, false};
  const OutputFormats epub{false, false, false, true};
  const Case cases[] = {
      {"auto, the pdf alone", EngineChoice::automatic, pdf, false, false},
      {"auto, markdown", EngineChoice::automatic, markdown, true, false},
      {"auto, epub", EngineChoice::automatic, epub, true, false},
      {"chromium, the pdf alone", EngineChoice::chromium, pdf, true, false},
      {"wkhtmltopdf, the pdf alone", EngineChoice::wkhtmltopdf, pdf, false, false},
      {"wkhtmltopdf, markdown", EngineChoice::wkhtmltopdf, markdown, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineSetup settings;
    settings.search_dir = bin.path();
    settings.engine.choice = c.choice;
    settings.formats = c.formats;
    PageEngines engines(settings, {});
    std::string missing;
    PageEngine* engine = engines.choose(missing);
    if (c.none) {
      EXPECT_EQ(engine, nullptr);
      EXPECT_NE(missing.find("markdown"), std::string::npos) << missing;
      continue;
    }
    ASSERT_NE(engine, nullptr) << missing;
    EXPECT_EQ(dynamic_cast<ChromiumEngine*>(engine) != nullptr, c.chromium);
  }
}

// "auto" takes the browser wherever it is found: wkhtmltopdf only where it was placed in the
// working directory (the search folder), or where there is no browser at all.
TEST(ChromiumEngineTest, AutoPrefersTheBrowser) {
  struct Case {
    const char* name;
    std::vector<std::string> in_search_dir, on_path;
    const char* chosen;  // "chromium", "wkhtmltopdf", or "" for none
  };
  const Case cases[] = {
      {"both installed", {}, {"wkhtmltopdf", "chromium-headless-shell"}, "chromium"},
      {"wkhtmltopdf in the working directory", {"wkhtmltopdf"}, {"chromium"}, "wkhtmltopdf"},
      {"both in the working directory", {"wkhtmltopdf", "chromium"}, {}, "wkhtmltopdf"},
      {"a browser beside, wkhtmltopdf installed", {"chromium"}, {"wkhtmltopdf"}, "chromium"},
      {"no browser", {}, {"wkhtmltopdf"}, "wkhtmltopdf"},
      {"neither", {}, {}, ""},
  };
  const auto put = [](const fs::path& file) {
    write_file(file, kStandInHead + "exit 1\n");
    fs::permissions(file, fs::perms::owner_all);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, path;
    for (const auto& name : c.in_search_dir) put(dir.path() / name);
    for (const auto& name : c.on_path) put(path.path() / name);
    EnvOverride on_path("PATH", path.path().string());
    EngineSetup settings;
    settings.search_dir = dir.path();
    PageEngines engines(settings, {});
    std::string missing;
    PageEngine* engine = engines.choose(missing);
    const std::string chosen = engine == nullptr                          ? ""
                               : dynamic_cast<ChromiumEngine*>(engine)    ? "chromium"
                               : dynamic_cast<WkhtmltopdfEngine*>(engine) ? "wkhtmltopdf"
                                                                          : "another";
    EXPECT_EQ(chosen, c.chosen) << missing;
    if (engine == nullptr) {
      EXPECT_EQ(missing, "neither wkhtmltopdf nor chromium found");
    }
  }
}

// One browser serves the pages of one command, and goes with it, its profile too.
TEST(ChromiumEngineTest, OneBrowserPerCommandGoesWithIt) {
  const ChromiumAndSite chromium(FixtureServer::Scheme::http, "/a", "a", "text");
  const std::string page = chromium.site.base_url() + "/a";
  const fs::path& out = chromium.out.path();
  pid_t browser = -1;
  {
    PageEngines engines(chromium.settings, {});
    ASSERT_TRUE(convert_page(engines, page, out, "1.pdf", "Page"));
    browser = engines.browser_pid();
    ASSERT_GT(browser, 0);
    ASSERT_EQ(profiles_in(chromium.tmp.path()), 1);
    ASSERT_TRUE(convert_page(engines, page + "?2", out, "2.pdf", "Page"));
    EXPECT_EQ(engines.browser_pid(), browser) << "the same browser for the next page";
  }
  EXPECT_FALSE(process_exists(browser));
  EXPECT_EQ(profiles_in(chromium.tmp.path()), 0);
}

// The browser's one tab is kept from page to page: a page printed does not run on while the
// next is waited for, and the next page prints its own document.
TEST(ChromiumEngineTest, APrintedPageStopsBeforeTheNext) {
  ChromiumAndSite chromium(FixtureServer::Scheme::http, "/second", "second", "SecondPage");
  const auto executable = find_browser(chromium.tmp.path() / "none");
  if (!executable) GTEST_SKIP() << "chromium is not installed here";
  FixtureReply ticking;
  ticking.body =
      "<html><head><title>t</title></head><body>TickingPage<script>setInterval(function () {"
      " new Image().src = '/tick?' + Date.now(); }, 50);</script></body></html>";
  chromium.site.serve("/ticking", ticking);
  chromium.site.serve("/tick", FixtureReply{});
  const auto ticks = [&] {
    int count = 0;
    for (const auto& request : chromium.site.requests()) count += request.path == "/tick";
    return count;
  };

  BrowserOptions options;
  options.executable = *executable;
  ChromiumBrowser browser(options);
  const auto deadline = [] { return ChromiumBrowser::Clock::now() + 120s; };
  browser.start(deadline());
  const PagePrint how;
  const fs::path& out = chromium.out.path();
  ASSERT_TRUE(browser.print(chromium.site.base_url() + "/ticking", out / "1.pdf", how, deadline())
                  .finished);
  // What was on its way as the page went may still arrive; nothing after.
  std::this_thread::sleep_for(500ms);
  const int after_print = ticks();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(ticks(), after_print) << "the printed page still runs";

  ASSERT_TRUE(
      browser.print(chromium.site.base_url() + "/second", out / "2.pdf", how, deadline()).finished);
  const std::string text = pdf_text(out / "2.pdf");
  EXPECT_NE(text.find("SecondPage"), std::string::npos) << text;
  EXPECT_EQ(text.find("TickingPage"), std::string::npos) << text;
}

// The browser's command line: a private profile (mode 0700), the sandbox on unless we are
// root; and a private home beside it, whose NSS database trusts the extra authorities (each
// once, however often the file holds it), with no key list on the command line.
TEST(ChromiumEngineTest, StartsWithAPrivateProfileAndHomeForTheExtraAuthorities) {
  TempDir bin, tmp, out;
  EnvOverride tmpdir("TMPDIR", tmp.path().string());
  FixtureServer site;  // its authority is one to trust
  put_fake_browser(bin.path(), "whole");
  EngineSetup settings = fake_browser_settings(bin.path());
  PageEngines engines(settings, file_bytes(site.ca_file()) + file_bytes(site.ca_file()));
  ASSERT_TRUE(convert_page(engines, "http://127.0.0.1:1/x", out.path(), "x.pdf", "Page"));
  const std::string args = file_bytes(bin.path() / "args");
  for (const char* flag : {"--headless\n", "--remote-debugging-pipe\n", "--disable-quic\n",
                           "--disable-background-networking\n", "user-data-dir mode 700\n"}) {
    EXPECT_NE(args.find(flag), std::string::npos) << flag << " in " << args;
  }
  EXPECT_EQ(args.find("--no-sandbox") != std::string::npos, geteuid() == 0) << args;
  EXPECT_EQ(args.find("spki"), std::string::npos) << args;
  const auto at = args.find("\nHOME=");
  ASSERT_NE(at, std::string::npos) << args;
  const fs::path home = args.substr(at + 6, args.find('\n', at + 1) - at - 6);
  EXPECT_EQ(home.parent_path(), tmp.path());
  EXPECT_EQ(fs::status(home).permissions(), fs::perms::owner_all);
  const std::string listed =
      command_output({"/usr/bin/certutil", "-L", "-d", "sql:" + (home / ".pki/nssdb").string()});
  EXPECT_NE(listed.find("varrowen authority 1"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("varrowen authority 2"), std::string::npos) << listed;
}

// Without extra authorities the browser keeps our home, and the system's authorities alone.
TEST(ChromiumEngineTest, KeepsOurHomeWithoutExtraAuthorities) {
  TempDir bin, tmp, out;
  EnvOverride tmpdir("TMPDIR", tmp.path().string());
  put_fake_browser(bin.path(), "whole");
  EngineSetup settings = fake_browser_settings(bin.path());
  PageEngines engines(settings, {});
  ASSERT_TRUE(convert_page(engines, "http://127.0.0.1:1/x", out.path(), "x.pdf", "Page"));
  const char* ours = std::getenv("HOME");
  const std::string args = file_bytes(bin.path() / "args");
  EXPECT_NE(args.find("\nHOME=" + std::string(ours != nullptr ? ours : "") + "\n"),
            std::string::npos)
      << args;
}

// A browser that breaks the protocol costs the attempt, not the program.
TEST(ChromiumEngineTest, ProtocolBreachFailsTheAttemptAndKillsTheBrowser) {
  TempDir bin, tmp, out;
  EnvOverride tmpdir("TMPDIR", tmp.path().string());
  put_fake_browser(bin.path(), "garbage");
  EngineSetup settings = fake_browser_settings(bin.path());
  PageEngines engines(settings, {});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(convert_page(engines, "http://127.0.0.1:1/x", out.path(), "x.pdf", "Page"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("not a message"), std::string::npos) << said;
  EXPECT_EQ(engines.browser_pid(), -1);
  EXPECT_TRUE(names_in(out.path()).empty());
  EXPECT_EQ(profiles_in(tmp.path()), 0);
}

// The fake browser in `mode`, put in `bin`, as the engine is told to start it.
BrowserOptions fake_browser_options(const fs::path& bin, const std::string& mode) {
  put_fake_browser(bin, mode);
  BrowserOptions options;
  options.executable = bin / "chromium";
  return options;
}

// A file of ours that cannot be made costs the attempt, not the browser: the same browser
// prints the next page. (The failure used to leave the engine as an exception.)
TEST(ChromiumEngineTest, OurOwnFileFailureCostsTheAttemptOnly) {
  TempDir bin, tmp, out;
  EnvOverride tmpdir("TMPDIR", tmp.path().string());
  ChromiumEngine engine(fake_browser_options(bin.path(), "whole"), PdfSettings{}, EngineSettings{},
                        {});
  const std::string url = "http://127.0.0.1:1/x";
  const fs::path nowhere = out.path() / "gone" / "x.pdf";
  RenderOutcome run;
  ASSERT_NO_THROW(run = engine.render(url, MayBeLocal::yes, nowhere, 60s, "", nullptr, nullptr));
  EXPECT_FALSE(run.finished);
  EXPECT_EQ(run.detail, "open " + nowhere.string() + ": No such file or directory");
  const pid_t browser = engine.browser_pid();
  EXPECT_GT(browser, 0) << "the browser goes on";

  run = engine.render(url, MayBeLocal::yes, out.path() / "x.pdf", 60s, "", nullptr, nullptr);
  EXPECT_TRUE(run.finished) << run.detail;
  EXPECT_EQ(engine.browser_pid(), browser);
  EXPECT_TRUE(whole_pdf_at(out.path() / "x.pdf"));
}

// A page's context that the browser does not dispose of is not left running into the next
// page: the browser is killed, the printed page stands, and the next page has a new browser.
TEST(ChromiumEngineTest, AContextNotDisposedOfGoesWithItsBrowser) {
  TempDir bin, tmp, out;
  EnvOverride tmpdir("TMPDIR", tmp.path().string());
  ChromiumEngine engine(fake_browser_options(bin.path(), "keeps-context"), PdfSettings{},
                        EngineSettings{}, {});
  engine.start_browser();
  const pid_t first = engine.browser_pid();
  ASSERT_GT(first, 0);
  const std::string url = "http://127.0.0.1:1/x";
  RenderOutcome run =
      engine.render(url, MayBeLocal::yes, out.path() / "1.pdf", 60s, "", nullptr, nullptr);
  EXPECT_TRUE(run.finished) << run.detail;
  EXPECT_TRUE(whole_pdf_at(out.path() / "1.pdf"));
  EXPECT_FALSE(process_exists(first));

  run = engine.render(url, MayBeLocal::yes, out.path() / "2.pdf", 60s, "", nullptr, nullptr);
  EXPECT_TRUE(run.finished) << run.detail;
  EXPECT_GT(engine.browser_pid(), 0);
  EXPECT_NE(engine.browser_pid(), first);
}

// A page wanted in other formats alone is loaded and captured, never printed: the fake
// browser's print, which fails, is not asked for, and no PDF is left. With the PDF asked for
// too, the failed print fails the attempt before any other format is written.
TEST(ChromiumEngineTest, FormatsWithoutThePdfAreNotPrinted) {
  if (!find_pandoc()) GTEST_SKIP() << "pandoc is not installed here";
  TempDir bin, tmp;
  EnvOverride tmpdir("TMPDIR", tmp.path().string());
  put_fake_browser(bin.path(), "no-print");
  struct Case {
    const char* name;
    OutputFormats formats;
    bool saved;
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"markdown alone", {false, true, false, false}, true, {"x.md"}},
      {"markdown and html", {false, true, true, false}, true, {"x.md", "x.html"}},
      {"the pdf and markdown", {true, true, false, false}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir out;
    EngineSetup settings = fake_browser_settings(bin.path());
    settings.formats = c.formats;
    PageEngines engines(settings, {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(convert_page(engines, "http://127.0.0.1:1/x", out.path(), "x.pdf", "Page"), c.saved);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(names_in(out.path()), c.files) << said;
    if (c.saved) {
      EXPECT_NE(file_bytes(out.path() / "x.md").find("FakePageText"), std::string::npos);
    } else {
      EXPECT_NE(said.find("Printing failed"), std::string::npos) << said;
    }
  }
}

// The Markdown of a page saved without its PDF is the one saved beside it, but for the time
// of saving: the clean-up still shapes it (the article's sidebar is left out).
// Just after an image has loaded the browser may say for a moment that it holds none of it: the
// image is asked for again, and kept beside the other formats rather than left a web address.
TEST(ChromiumEngineTest, AnImageTheBrowserFirstSaysItLacksIsKept) {
  if (!find_pandoc()) GTEST_SKIP() << "pandoc is not installed here";
  TempDir bin, tmp, out;
  EnvOverride tmpdir("TMPDIR", tmp.path().string());
  put_fake_browser(bin.path(), "image-late");
  EngineSetup settings = fake_browser_settings(bin.path());
  settings.formats = {false, true, false, false};
  PageEngines engines(settings, {});
  testing::internal::CaptureStderr();
  const bool saved = convert_page(engines, "http://127.0.0.1:1/x", out.path(), "x.pdf", "Page");
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(saved) << said;
  const std::string markdown = file_bytes(out.path() / "x.md");
  EXPECT_NE(markdown.find(".assets/"), std::string::npos) << markdown;
  EXPECT_EQ(markdown.find("late.png"), std::string::npos) << markdown;
}

TEST(ChromiumEngineTest, MarkdownWithoutThePdfIsTheSame) {
  if (!find_pandoc()) GTEST_SKIP() << "pandoc is not installed here";
  ChromiumAndSite chromium(FixtureServer::Scheme::http, "/article", "Article",
                           "<div class=\"sidebar\">SidebarText</div><div class=\"article_title\">"
                           "<h1>Heading</h1></div><div id=\"article_content\"><p>ArticleText</p>"
                           "</div>");
  const auto markdown_of = [&chromium](const OutputFormats& formats, const fs::path& out) {
    EngineSetup settings = chromium.settings;
    settings.formats = formats;
    PageEngines engines(settings, {});
    EXPECT_TRUE(convert_page(engines, chromium.site.base_url() + "/article", out, "a.pdf", "A"));
    std::string markdown = file_bytes(out / "a.md");
    const auto saved = markdown.find("\nsaved: ");
    if (saved != std::string::npos) markdown.erase(saved, markdown.find('\n', saved + 1) - saved);
    return markdown;
  };
  const TempDir beside, alone;
  const std::string with_pdf = markdown_of({true, true, false, false}, beside.path());
  const std::string without = markdown_of({false, true, false, false}, alone.path());
  EXPECT_EQ(names_in(beside.path()), (std::set<std::string>{"a.pdf", "a.md"}));
  EXPECT_EQ(names_in(alone.path()), (std::set<std::string>{"a.md"}));
  EXPECT_NE(without.find("ArticleText"), std::string::npos) << without;
  EXPECT_EQ(without.find("SidebarText"), std::string::npos) << without;
  EXPECT_EQ(without, with_pdf);
}

// A browser started ahead of the attempt (while the title is read) is the attempt's own: it is
// the one the attempt waits for, and one that cannot start fails the attempt with the same
// cause as one the attempt started.
TEST(ChromiumEngineTest, ABrowserStartedAheadFailsTheAttemptAsItsOwn) {
  TempDir bin, tmp, out;
  const fs::path runs = bin.path() / "runs";
  write_file(bin.path() / "chromium", "#!/bin/sh\necho run >> \"" + runs.string() +
                                          "\"\necho 'error: no display here' >&2\nexit 1\n");
  fs::permissions(bin.path() / "chromium", fs::perms::owner_all);
  EngineSetup settings = fake_browser_settings(bin.path());
  struct Case {
    const char* name;
    fs::path tmpdir;  // where the profile is made
    std::string cause;
  };
  const Case cases[] = {
      {"the browser ends at once", tmp.path(), "no display here"},
      {"no profile can be made", tmp.path() / "missing", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvOverride tmpdir("TMPDIR", c.tmpdir.string());
    std::string said[2];  // by the attempt, ahead
    for (const bool ahead : {false, true}) {
      std::string& line = said[ahead ? 1 : 0];
      SCOPED_TRACE(ahead ? "started ahead" : "started by the attempt");
      fs::remove(runs);
      PageEngines engines(settings, {});
      if (ahead) engines.prepare();
      testing::internal::CaptureStderr();
      EXPECT_FALSE(convert_page(engines, "http://127.0.0.1:1/x", out.path(), "x.pdf", "Page"));
      line = testing::internal::GetCapturedStderr();
      EXPECT_NE(line.find(c.cause), std::string::npos) << line;
      EXPECT_EQ(fs::exists(runs) ? file_bytes(runs) : "", fs::exists(c.tmpdir) ? "run\n" : "")
          << "one browser for the attempt";
    }
    EXPECT_EQ(said[0], said[1]);
  }
  EXPECT_EQ(profiles_in(tmp.path()), 0);
}

// A page on the internet must not reach this machine or the private network through the
// browser. The page is served under a name that leads to 127.0.0.2, which the door is told to
// take for an address on the internet; its script, picture and frame ask a server on
// 127.0.0.1, which hears nothing. The same page under a loopback address is local itself, and
// its requests go through.
TEST(ChromiumEngineTest, PageOnAPublicNameCannotReachThisMachine) {
  TempDir out, tmp;
  EnvOverride tmpdir("TMPDIR", tmp.path().string());
  FixtureServer site(FixtureServer::Scheme::http, 3s, "127.0.0.2");
  FixtureServer probe(FixtureServer::Scheme::http);
  const std::string port = probe.base_url().substr(probe.base_url().rfind(':') + 1);
  FixtureReply page;
  page.body =
      "<html><head><title>p</title></head><body><p>PublicPageText</p>"
      "<img src=\"http://127.0.0.1:" +
      port +
      "/picture\">"
      "<iframe src=\"http://localhost:" +
      port +
      "/frame\"></iframe>"
      "<script>try { var r = new XMLHttpRequest(); r.open('GET', 'http://[::ffff:127.0.0.1]:" +
      port + "/script', false); r.send(); } catch (e) {}</script></body></html>";
  site.serve("/page", page);
  const std::string site_port = site.base_url().substr(site.base_url().rfind(':') + 1);
  EngineSetup settings;
  settings.search_dir = out.path() / "none";
  settings.engine.choice = EngineChoice::chromium;
  settings.engine.time_limit = 120s;
  settings.public_addresses = {"127.0.0.2"};
  // As a name server would answer; none is asked.
  settings.resolve_name = [](const std::string& name) {
    return name == "public.example" ? std::vector<std::string>{"127.0.0.2"}
                                    : std::vector<std::string>{};
  };
  PageEngines engines(settings, {});
  ASSERT_TRUE(convert_page(engines, "http://public.example:" + site_port + "/page", out.path(),
                           "public.pdf", "Page"));
  EXPECT_TRUE(probe.requests().empty()) << probe.requests().front().path;
  EXPECT_NE(pdf_text(out.path() / "public.pdf").find("PublicPageText"), std::string::npos);

  // 127.0.0.2 as what it is.
  EngineSetup local = settings;
  local.public_addresses.clear();
  PageEngines local_engines(local, {});
  ASSERT_TRUE(
      convert_page(local_engines, site.base_url() + "/page", out.path(), "local.pdf", "Page"));
  EXPECT_FALSE(probe.requests().empty()) << "a local page reaches local services";
}

TEST(LocalNetworkTest, TellsWhereAHostLeads) {
  struct Case {
    const char* host;
    HostReach reach;
  };
  const Case cases[] = {
      {"127.0.0.1", HostReach::local},
      {"127.1.2.3", HostReach::local},
      {"10.0.0.1", HostReach::local},
      {"172.16.0.1", HostReach::local},
      {"172.32.0.1", HostReach::elsewhere},
      {"192.168.1.1", HostReach::local},
      {"169.254.169.254", HostReach::local},
      {"100.64.0.1", HostReach::local},
      {"0.0.0.0", HostReach::local},
      {"8.8.8.8", HostReach::elsewhere},
      {"[::1]", HostReach::local},
      {"[fd00::1]", HostReach::local},
      {"[fe80::1]", HostReach::local},
      {"[::ffff:10.1.2.3]", HostReach::local},
      {"[2001:db8::1]", HostReach::elsewhere},
      {"224.0.0.251", HostReach::local},
      {"255.255.255.255", HostReach::local},
      {"[::]", HostReach::local},
      {"[ff02::1]", HostReach::local},
      {"[64:ff9b::7f00:1]", HostReach::local},
      {"[64:ff9b::808:808]", HostReach::elsewhere},
      {"localhost", HostReach::local},
      {"LOCALHOST.", HostReach::local},
      {"app.localhost", HostReach::local},
      {"router.lan", HostReach::local},
      {"cdn.example", HostReach::elsewhere},
  };
  // Names go to the resolver; literal addresses and "localhost" never do.
  const NameResolver resolver = [](const std::string& name) {
    if (name == "router.lan") return HostReach::local;
    if (name == "cdn.example") return HostReach::elsewhere;
    if (name == "both.example" || name == "mixed.example") return HostReach::both;
    ADD_FAILURE() << "asked about " << name;
    return HostReach::unknown;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(reach_of_host(c.host, resolver), c.reach);
  }
  // This machine's own address leads here whatever its range, and so does its mapped form.
  if (const auto own = first_own_address()) {
    EXPECT_EQ(reach_of_host(*own, resolver), HostReach::local) << *own;
    EXPECT_EQ(reach_of_host("[::ffff:" + *own + "]", resolver), HostReach::local) << *own;
  }
  // A name is local when all its addresses are, both ways when some are.
  const auto addresses = [](const std::string& name) -> std::vector<std::string> {
    if (name == "two-a.example") return {"8.8.8.8", "127.0.0.1"};
    if (name == "a-and-aaaa.example") return {"8.8.8.8", "::1"};
    return {"127.0.0.1", "::1"};
  };
  EXPECT_EQ(reach_by_addresses(addresses)("two-a.example"), HostReach::both);
  EXPECT_EQ(reach_by_addresses(addresses)("a-and-aaaa.example"), HostReach::both);
  EXPECT_EQ(reach_by_addresses(addresses)("inside.example"), HostReach::local);

  LocalNetworkGuard public_page("http://cdn.example/a", MayBeLocal::yes, resolver);
  EXPECT_FALSE(public_page.page_is_local());
  EXPECT_TRUE(public_page.allows("https://cdn.example/x.png"));
  EXPECT_TRUE(public_page.allows("data:image/png;base64,AAAA"));
  EXPECT_FALSE(public_page.allows("http://router.lan/admin"));
  EXPECT_FALSE(public_page.allows("http://[::1]:8080/"));
  EXPECT_FALSE(public_page.allows("file:///etc/passwd"));
  LocalNetworkGuard local_page("http://192.168.1.1/", MayBeLocal::yes, resolver);
  EXPECT_TRUE(local_page.allows("http://router.lan/admin"));
  // A page whose name leads both ways is not local; its own name is let through, the door
  // connecting it elsewhere alone, and another such name is refused.
  LocalNetworkGuard both_ways_page("http://both.example/", MayBeLocal::yes, resolver);
  EXPECT_FALSE(both_ways_page.page_is_local());
  EXPECT_TRUE(both_ways_page.allows("http://both.example/x.png"));
  EXPECT_FALSE(both_ways_page.allows("http://mixed.example/x.png"));
  EXPECT_FALSE(both_ways_page.allows("http://127.0.0.1/"));
  // A local page that a public search service listed is held to a public page's rule.
  LocalNetworkGuard listed_page("http://192.168.1.1/", MayBeLocal::no, resolver);
  EXPECT_FALSE(listed_page.page_is_local());
  EXPECT_FALSE(listed_page.allows("http://router.lan/admin"));
}

}  // namespace

}  // namespace varrowen
