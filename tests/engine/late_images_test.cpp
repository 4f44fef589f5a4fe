// Images a page loads only once they are scrolled to, or whose address waits in an attribute for
// a script, are in the PDF under both engines: requested from the site, and printed at their own
// size rather than as the placeholder the page showed at first.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/both_engines.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/png_image.h"
#include "support/temp_dir.h"
#include "support/verbose_attempts.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The 1×1 transparent GIF that lazy-loading pages show until their script swaps the image in.
const std::string kBlankGif =
    "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

// The usual lazy-loading script: each img.lazy gets its address from `attribute` once it comes
// into view.
std::string observer_script(const std::string& attribute) {
  return "<script>var seen = new IntersectionObserver(function (entries) {"
         " entries.forEach(function (e) { if (!e.isIntersecting) return;"
         " e.target.src = e.target.getAttribute('" +
         attribute +
         "'); seen.unobserve(e.target); }); });"
         " document.querySelectorAll('img.lazy').forEach(function (i) { seen.observe(i); });"
         "</script>";
}

// A page long enough that `images` are several screens below where it opens.
std::string long_page(const std::string& images, const std::string& script = "") {
  std::string page = "<html><head><meta charset=\"utf-8\"><title>图片</title></head><body>";
  for (int i = 1; i <= 120; ++i)
    page += "<p>第 " + std::to_string(i) + " 段：图片在下面很远的地方。</p>";
  return page + images + script + "</body></html>";
}

struct Size {
  int width;
  int height;
};

bool holds_image(const std::vector<PdfImage>& images, Size size) {
  return std::any_of(images.begin(), images.end(), [size](const PdfImage& image) {
    return image.width == size.width && image.height == size.height;
  });
}

std::string sizes_of(const std::vector<PdfImage>& images) {
  std::string listed;
  for (const auto& image : images)
    listed += std::to_string(image.width) + "x" + std::to_string(image.height) + " ";
  return listed.empty() ? "no image" : listed;
}

class LateImagesTest : public BothEnginesTest {};

INSTANTIATE_TEST_SUITE_P(BothEngines, LateImagesTest,
                         ::testing::Values(Engine::wkhtmltopdf, Engine::chromium), engine_name);

TEST_P(LateImagesTest, LateImagesAreRequestedAndPrintedAtTheirOwnSize) {
  struct Case {
    const char* name;
    std::string html;
    // The image the page means, served at /img/<case number>.png; none where that fails (404).
    std::optional<Size> image;
    // The page names an image at /img/<case number>.png, which must be asked of the site.
    bool names_image = true;
    // False where only the page's own script knows the address, and wkhtmltopdf's engine has
    // no IntersectionObserver to run it.
    bool under_wkhtmltopdf = true;
  };
  const std::string img = "/img/";
  const Case cases[] = {
      {"data-src swapped in by an observer",
       long_page("<img class=\"lazy\" data-src=\"/img/1.png\" src=\"" + kBlankGif + "\">",
                 observer_script("data-src")),
       Size{96, 72}},
      {"data-original without a script",
       long_page("<img class=\"lazy\" data-original=\"/img/2.png\" src=\"/img/blank.png\">"),
       Size{100, 75}},
      {"data-srcset over a placeholder srcset",
       long_page("<img data-srcset=\"/img/3.png 1x\" srcset=\"" + kBlankGif + " 1x\" src=\"" +
                 kBlankGif + "\">"),
       Size{104, 78}},
      {"picture with data-srcset sources",
       long_page("<picture><source srcset=\"" + kBlankGif +
                 "\" data-srcset=\"/img/4.png\"><img data-lazy-src=\"/img/4.png\" src=\"" +
                 kBlankGif + "\"></picture>"),
       Size{108, 81}},
      {"loading=lazy", long_page("<img loading=\"lazy\" src=\"/img/5.png\">"), Size{112, 84}},
      {"an address only the page's observer knows",
       long_page("<img class=\"lazy\" data-where=\"/img/6.png\" src=\"" + kBlankGif + "\">",
                 observer_script("data-where")),
       Size{116, 87}, true, false},
      {"an image that fails to load",
       long_page("<img class=\"lazy\" data-src=\"/img/7.png\" src=\"" + kBlankGif + "\">"),
       std::nullopt},
      {"placeholders only",
       long_page("<img class=\"lazy\" src=\"" + kBlankGif + "\"><img class=\"lazy\">"),
       std::nullopt, false},
  };
  FixtureReply blank;
  blank.body = solid_png(1, 1);
  blank.content_type = "image/png";
  site_.serve("/img/blank.png", blank);
  // One command's engines, as a user's list of pages would meet them.
  PageEngines engines(settings_, {});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = std::to_string(++n);
    if (GetParam() == Engine::wkhtmltopdf && !c.under_wkhtmltopdf) continue;
    const std::string image_path = img + number + ".png";
    if (c.image) {
      FixtureReply picture;
      picture.body = solid_png(c.image->width, c.image->height);
      picture.content_type = "image/png";
      site_.serve(image_path, picture);
    }
    FixtureReply reply;
    reply.body = c.html;
    site_.serve("/page" + number, reply);
    const std::string file = "page" + number + ".pdf";
    const std::size_t requests_before = site_.requests().size();
    testing::internal::CaptureStderr();
    const bool saved =
        convert_page(engines, site_.base_url() + "/page" + number, out_.path(), file, "Page");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << said;
    EXPECT_TRUE(whole_pdf_at(out_.path() / file));

    std::vector<std::string> asked;  // of the site's images, during this case
    const auto requests = site_.requests();
    for (auto r = requests.begin() + static_cast<std::ptrdiff_t>(requests_before);
         r != requests.end(); ++r) {
      if (r->path.starts_with(img)) asked.push_back(r->path);
    }
    if (c.names_image) {
      EXPECT_NE(std::find(asked.begin(), asked.end(), image_path), asked.end()) << image_path;
    } else {
      EXPECT_TRUE(asked.empty()) << asked.front();
    }
    if (c.image) {
      const auto images = pdf_images(out_.path() / file);
      EXPECT_TRUE(holds_image(images, *c.image)) << "the PDF holds " << sizes_of(images) << ", not "
                                                 << c.image->width << "x" << c.image->height;
    }
  }
}

// The page is scrolled through only where an image may still be waiting for its address: an
// image that failed at an address of its own is missing, and scrolling a long page for it made
// each such save wait a screen at a time.
TEST_P(LateImagesTest, OnlyAnImageThatMayStillComeIsScrolledFor) {
  // Marks the page in print once it has been scrolled.
  const std::string marks_scrolling =
      "<script>window.addEventListener('scroll', function () {"
      " if (document.getElementById('scrolled')) return;"
      " var p = document.createElement('p'); p.id = 'scrolled';"
      " p.textContent = 'PageWasScrolled'; document.body.appendChild(p); });</script>";
  struct Case {
    const char* name;
    std::string images;
    bool scrolled;
  };
  const Case cases[] = {
      {"an image missing at its own address", "<img src=\"/img/missing.png\">", false},
      {"a placeholder", "<img class=\"lazy\" src=\"" + kBlankGif + "\">", true},
      {"a missing image whose address waits in an attribute",
       "<img data-src=\"/img/missing-too.png\" src=\"/img/missing.png\">", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/scrolled" + std::to_string(++n);
    FixtureReply reply;
    reply.body = long_page(c.images, marks_scrolling);
    site_.serve(path, reply);
    const std::string file = "scrolled" + std::to_string(n) + ".pdf";
    ASSERT_TRUE(convert_page(settings_, site_.base_url() + path, out_.path(), file, "Page"));
    const std::string text = pdf_text(out_.path() / file);
    EXPECT_EQ(text.find("PageWasScrolled") != std::string::npos, c.scrolled) << text;
  }
}

}  // namespace

}  // namespace varrowen
