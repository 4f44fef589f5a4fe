// A page's own behaviour (its dialogs, its own print, the navigations it starts once loaded,
// what it draws in a frame, its animations) must not cost the attempt: each such page is saved
// whole at the first attempt, under both engines, with the text of the document that loaded,
// as a screen would show it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/unique_fd.h"
#include "core/verbosity.h"
#include "engine/both_engines.h"
#include "pdf/whole_pdf.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/temp_dir.h"
#include "support/verbose_attempts.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string page(const std::string& head, const std::string& body) {
  return "<html><head><meta charset=\"utf-8\"><title>行为</title>" + head + "</head><body>" + body +
         "</body></html>";
}

class PageBehaviourTest : public BothEnginesTest {};

INSTANTIATE_TEST_SUITE_P(BothEngines, PageBehaviourTest,
                         ::testing::Values(Engine::wkhtmltopdf, Engine::chromium), engine_name);

TEST_P(PageBehaviourTest, SavedWholeAtTheFirstAttempt) {
  struct Case {
    const char* name;
    std::string html;
    const char* expected;    // in the PDF's text: written after the behaviour, or it itself
    const char* unexpected;  // a document the page navigates to once loaded; empty when none
    // False where wkhtmltopdf follows the page, and none of its options stops it.
    bool under_wkhtmltopdf = true;
  };
  const Case cases[] = {
      {"alert while loading",
       page("",
            "<p>AlertPage</p><script>alert('关注我们'); document.write('AfterAlert');</script>"),
       "AfterAlert", ""},
      {"confirm is accepted",
       page("",
            "<script>document.write(confirm('继续？') ? 'ConfirmAccepted' : "
            "'ConfirmRefused');</script>"),
       "ConfirmAccepted", ""},
      {"prompt is answered",
       page("", "<script>prompt('名字', 'x'); document.write('PromptAnswered');</script>"),
       "PromptAnswered", ""},
      {"window.print() while loading",
       page("", "<p>PrintPage</p><script>window.print(); document.write('AfterPrint');</script>"),
       "AfterPrint", ""},
      {"meta refresh", page("<meta http-equiv=\"refresh\" content=\"0\">", "<p>RefreshPage</p>"),
       "RefreshPage", ""},
      {"reloads itself once loaded",
       page("<script>window.addEventListener('load', function () { location.reload(); });"
            "</script>",
            "<p>ReloadPage</p>"),
       "ReloadPage", ""},
      {"goes elsewhere once loaded",
       page("<script>window.onload = function () { location.href = '/elsewhere'; };</script>",
            "<p>FirstDocument</p>"),
       "FirstDocument", "ElsewhereDocument", false},
      // Before DOMContentLoaded it is a redirect, followed.
      {"sent elsewhere while it loads",
       page("<script>location.href = '/elsewhere';</script>", "<p>LeftDocument</p>"),
       "ElsewhereDocument", "LeftDocument"},
      // What a page draws as a frame is made, or as an observer first sees an element, is
      // there to print, though a print itself needs no frame.
      {"draws in an animation frame",
       page("",
            "<p>FramePage</p><script>requestAnimationFrame(function () {"
            " document.body.insertAdjacentHTML('beforeend', '<p>DrawnInAFrame</p>'); });"
            "</script>"),
       "DrawnInAFrame", ""},
      {"shows what an observer sees",
       page("",
            "<p id=\"seen\">ObservedPage</p><script>new IntersectionObserver(function (e) {"
            " if (e[0].isIntersecting) document.body.insertAdjacentHTML('beforeend',"
            " '<p>SeenByAnObserver</p>'); }).observe(document.getElementById('seen'));"
            "</script>"),
       "SeenByAnObserver", "", false},
      {"beforeunload handler",
       page("<script>window.addEventListener('beforeunload', function (e) {"
            " e.preventDefault(); e.returnValue = 'stay'; });</script>",
            "<p>BeforeUnloadPage</p>"),
       "BeforeUnloadPage", ""},
  };
  FixtureReply elsewhere;
  elsewhere.body = page("", "<p>ElsewhereDocument</p>");
  site_.serve("/elsewhere", elsewhere);
  // One command's engines, as a user's list of pages would meet them.
  PageEngines engines(settings_, {});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (GetParam() == Engine::wkhtmltopdf && !c.under_wkhtmltopdf) continue;
    const std::string url = served("/page" + std::to_string(++n), c.html);
    const std::string file = "page" + std::to_string(n) + ".pdf";
    testing::internal::CaptureStderr();
    const bool saved = convert_page(engines, url, out_.path(), file, "Page");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(saved) << said;
    if (!saved) continue;
    EXPECT_TRUE(whole_pdf_at(out_.path() / file));
    const std::string text = without_blanks(pdf_text(out_.path() / file));
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    if (*c.unexpected) {
      EXPECT_EQ(text.find(c.unexpected), std::string::npos) << text;
    }
  }
}

// Whether page 1 of `pdf`, as pdftoppm draws it, shows a pixel of pure red.
bool shows_red(const fs::path& pdf) {
  const std::string ppm =
      command_output({"pdftoppm", "-r", "20", "-f", "1", "-l", "1", pdf.string()});
  // "P6\n<width> <height>\n255\n", then the pixels, three bytes each.
  std::size_t at = 0;
  for (int line = 0; line < 3; ++line) {
    at = ppm.find('\n', at);
    if (at == std::string::npos) return false;
    ++at;
  }
  for (std::size_t i = at; i + 2 < ppm.size(); i += 3) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(ppm[k]); };
    if (byte(i) > 220 && byte(i + 1) < 40 && byte(i + 2) < 40) return true;
  }
  return false;
}

// A page that fades or slides its content in is printed with it at rest, where a screen would
// show it once the animation has played, not where the animation starts.
TEST_P(PageBehaviourTest, AnimationsArePrintedAtRest) {
  const std::string box = "<div class=\"box\" style=\"width:300px;height:300px\">Box</div>";
  struct Case {
    const char* name;
    std::string html;
  };
  const Case cases[] = {
      {"fades in", page("<style>@keyframes in { from { opacity: 0 } to { opacity: 1 } }"
                        ".box { background: #f00; animation: in 60s }</style>",
                        box)},
      {"slides in, and stays",
       page(
           "<style>@keyframes in { from { transform: translateX(-5000px) } to { transform: none } }"
           ".box { background: #f00; animation: in 60s forwards }</style>",
           box)},
  };
  PageEngines engines(settings_, {});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = served("/animated" + std::to_string(++n), c.html);
    const std::string file = "animated" + std::to_string(n) + ".pdf";
    ASSERT_TRUE(convert_page(engines, url, out_.path(), file, "Page"));
    EXPECT_TRUE(shows_red(out_.path() / file));
  }
}

}  // namespace

}  // namespace varrowen
