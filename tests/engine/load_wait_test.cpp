// Under Chromium a page is printed once it is there, not when its slowest stranger answers: a
// script host that never answers holds the load event, and must not hold the attempt.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "engine/both_engines.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/temp_dir.h"
#include "support/verbose_attempts.h"
#include "text/base64.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Requests held unanswered until the test ends; the bound is far past any attempt here, and
// only keeps a test that breaks from hanging.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, 120s, [this] { return open_; });
  }
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Opens the gate as it goes: made after the server, it goes before it, whose end waits for
// every handler.
struct GateOpener {
  Gate& gate;
  ~GateOpener() { gate.open(); }
};

// An 8 × 8 red PNG.
constexpr const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGM4ISeHFTEMLQkAkL9BAbKfPiIAAAAASUVORK"
    "5"
    "CYII=";

std::string page(const std::string& head, const std::string& body) {
  return "<html><head><meta charset=\"utf-8\"><title>等待</title>" + head + "</head><body>" + body +
         "</body></html>";
}

constexpr const char* kNeverAnswers = "<script async src=\"/never.js\"></script>";

class LoadWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(find_browser(empty_.path())) << "chromium must be on the PATH";
    // Far below the held requests' bound: a page saved at all was not waited for.
    settings_ = chromium_alone(empty_.path(), 20s);
    settings_.engine.load_wait = 3s;
    site_.serve("/never.js", [this](const RecordedRequest&) {
      gate_.wait();
      FixtureReply reply;
      reply.content_type = "text/javascript";
      return reply;
    });
    site_.serve("/slow.png", [](const RecordedRequest&) {
      std::this_thread::sleep_for(1500ms);
      FixtureReply reply;
      reply.body = *decode_base64(kPng);
      reply.content_type = "image/png";
      return reply;
    });
  }

  int requests_for(const std::string& path) const {
    int count = 0;
    for (const auto& request : site_.requests())
      if (request.path == path) ++count;
    return count;
  }

  TempDir empty_;
  TempDir out_;
  TempDir tmp_;
  EnvOverride tmpdir_{"TMPDIR", tmp_.path().string()};
  Gate gate_;
  FixtureServer site_{FixtureServer::Scheme::http};
  GateOpener opener_{gate_};
  EngineSetup settings_;
};

TEST_F(LoadWaitTest, PrintedOnceThePageIsThere) {
  struct Case {
    const char* name;
    std::string html;
    const char* expected;  // in the PDF's text
    std::size_t images;    // drawn in the PDF
  };
  const Case cases[] = {
      {"an async script that never answers", page(kNeverAnswers, "<p>AllInTheHtml</p>"),
       "AllInTheHtml", 0},
      // The network is never almost idle: printed at the bound after DOMContentLoaded.
      {"more requests that never answer than an idle network has",
       page("<script async src=\"/never.js?1\"></script><script async src=\"/never.js?2\">"
            "</script><script async src=\"/never.js?3\"></script><script async "
            "src=\"/never.js?4\"></script>",
            "<p>PrintedAtTheBound</p>"),
       "PrintedAtTheBound", 0},
      {"content written at DOMContentLoaded",
       page(kNeverAnswers +
                std::string("<script>document.addEventListener('DOMContentLoaded', function () {"
                            " document.getElementById('late').textContent = 'WrittenWhenReady';"
                            " });</script>"),
            "<p id=\"late\">NotYet</p>"),
       "WrittenWhenReady", 0},
      // Chromium's print alone would never end on such a list item (a logo link of a footer).
      {"a list item whose marker has no line of its own",
       page(kNeverAnswers,
            "<ul><li><a href=\"/x\"><div class=\"logo\"></div></a></li></ul><p>ListPrinted</p>"),
       "ListPrinted", 0},
      // The one slow image leaves the network almost idle while it is still on its way.
      {"an image that arrives slowly",
       page(kNeverAnswers,
            "<p>SlowImagePage</p><img src=\"/slow.png\" width=\"200\" height=\"200\">"),
       "SlowImagePage", 1},
  };
  PageEngines engines(settings_, {});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/page" + std::to_string(++n);
    FixtureReply reply;
    reply.body = c.html;
    site_.serve(path, reply);
    const std::string file = "page" + std::to_string(n) + ".pdf";
    const int held_before = requests_for("/never.js");
    testing::internal::CaptureStderr();
    const bool saved = convert_page(engines, site_.base_url() + path, out_.path(), file, "Page");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << said;
    EXPECT_EQ(said, "") << "saved at the first attempt";
    EXPECT_GT(requests_for("/never.js"), held_before) << "the page did ask the silent host";
    EXPECT_TRUE(whole_pdf_at(out_.path() / file));
    const std::string text = without_blanks(pdf_text(out_.path() / file));
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    EXPECT_EQ(pdf_images(out_.path() / file).size(), c.images);
  }
}

// A page whose scripts keep the renderer busy answers none of our steps: it is printed from what
// is there once the load wait is over, at the first attempt, and the next page's scripts run
// again in the same browser.
TEST_F(LoadWaitTest, PageWhoseScriptsNeverRestIsPrintedFromWhatIsThere) {
  struct Case {
    const char* name;
    std::string script;
    const char* expected;  // in the PDF's text
    const char* head = "";
  };
  const Case cases[] = {
      {"a loop after DOMContentLoaded",
       "document.addEventListener('DOMContentLoaded', function () {"
       " document.getElementById('t').textContent = 'LoopsAfterReady';"
       " setTimeout(function () { for (;;) {} }, 0); });",
       "LoopsAfterReady"},
      {"a loop after DOMContentLoaded, the load event held by a silent host",
       "document.addEventListener('DOMContentLoaded', function () {"
       " document.getElementById('t').textContent = 'LoopsBeforeLoad';"
       " setTimeout(function () { for (;;) {} }, 0); });",
       "LoopsBeforeLoad", kNeverAnswers},
      {"a timer that keeps the renderer busy",
       "document.getElementById('t').textContent = 'BusyEveryMoment';"
       " setInterval(function () { var t = Date.now(); while (Date.now() - t < 2000) {} }, 0);",
       "BusyEveryMoment"},
      {"a page after them, whose text its script writes",
       "document.getElementById('t').textContent = 'ScriptsRunAgain';", "ScriptsRunAgain"},
  };
  PageEngines engines(settings_, {});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/busy" + std::to_string(++n);
    FixtureReply reply;
    reply.body = page(c.head, "<p id=\"t\">NotYet</p><script>" + c.script + "</script>");
    site_.serve(path, reply);
    const std::string file = "busy" + std::to_string(n) + ".pdf";
    testing::internal::CaptureStderr();
    const bool saved = convert_page(engines, site_.base_url() + path, out_.path(), file, "Page");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << said;
    EXPECT_EQ(said, "") << "saved at the first attempt";
    const std::string text = without_blanks(pdf_text(out_.path() / file));
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

}  // namespace

}  // namespace varrowen
