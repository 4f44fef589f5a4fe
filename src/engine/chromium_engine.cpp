#include "engine/chromium_engine.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/page_style.h"
#include "core/paper_sizes.h"
#include "core/scope_exit.h"
#include "engine/pdf_scripts.h"
#include "engine/reader_view.h"

namespace varrowen {

namespace fs = std::filesystem;

std::pair<double, double> paper_inches(const std::string& page_size) {
  constexpr double mm_per_inch = 25.4;
  const PaperSize paper = find_paper(page_size).value_or(PaperSize{"A4", 210, 297});
  return {paper.width_mm / mm_per_inch, paper.height_mm / mm_per_inch};
}

std::string after_load_script(const PdfSettings& pdf, ReaderView reader) {
  // Text that is not UTF-8 is replaced rather than refused.
  const std::string css = page_style_sheet(pdf.style_sheet);
  const std::string literal =
      nlohmann::json(css).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string script =
      "(function (css) {\n"
      "  var root = document.head || document.documentElement;\n"
      "  if (!root) return;\n"
      "  var style = document.createElement('style');\n"
      "  style.id = 'varrowen-style';\n"
      "  style.textContent = css;\n"
      "  root.appendChild(style);\n"
      "})(" +
      literal + ");\n";
  if (pdf.clean) script += kPdfCleanScript;
  // After the blog's own rule, which it leaves alone; before the breaks, which measure it.
  script += "\n;\n" + reader_view_script(reader, !pdf.clean);
  script += "\n;\n" + std::string(kPdfBreaksScript) + "(" +
            std::to_string(printed_pixels(paper_inches(pdf.page_size).second)) + ");\n";
  return script;
}

ChromiumEngine::ChromiumEngine(BrowserOptions options, const PdfSettings& pdf,
                               const EngineSettings& engine, NameResolver resolve_name, Door* door,
                               ReaderView reader)
    : options_(std::move(options)), limits_(resource_limits(engine)), door_(door) {
  print_.resolve_name = std::move(resolve_name);
  print_.load_wait = engine.load_wait;
  const auto [width, height] = paper_inches(pdf.page_size);
  print_.paper_width_inches = width;
  print_.paper_height_inches = height;
  print_.after_load_script = after_load_script(pdf, reader);
}

ChromiumEngine::~ChromiumEngine() = default;

void ChromiumEngine::start_browser() noexcept {
  if (browser_) return;
  start_failed_ = nullptr;  // an earlier failure no attempt told is tried again
  try {
    browser_ = std::make_unique<ChromiumBrowser>(options_);
  } catch (...) {
    start_failed_ = std::current_exception();
  }
}

RenderOutcome ChromiumEngine::broken(const std::string& why, bool timed_out,
                                     std::chrono::seconds time_limit) {
  browser_->kill();
  const std::string said = browser_->last_error_line();
  browser_.reset();
  if (timed_out) {
    return {false,
            "the browser ran past " + std::to_string(time_limit.count()) + " s and was killed"};
  }
  return {false, why + (said.empty() ? "" : " (" + said + ")")};
}

namespace {

// A bound of the attempt passed while the browser was being waited for: the browser is then
// killed, as for a broken conversation, but the bound is the cause.
class BoundPassed : public DevToolsBroken {
 public:
  using DevToolsBroken::DevToolsBroken;
};

}  // namespace

RenderOutcome ChromiumEngine::render(const std::string& url, MayBeLocal may_be_local,
                                     const fs::path& output, std::chrono::seconds time_limit,
                                     const std::string& after_load, CapturedPage* capture,
                                     PageMetadata* metadata) {
  const auto deadline = ChromiumBrowser::Clock::now() + time_limit;
  const DoorAttempt attempt(door_, url, may_be_local);
  try {
    // A browser kept since an earlier page that has ended meanwhile is not this attempt's
    // failure: a new one is started.
    if (browser_ && browser_->ready() && browser_->has_ended()) browser_.reset();
    if (start_failed_) std::rethrow_exception(std::exchange(start_failed_, nullptr));
    if (!browser_) browser_ = std::make_unique<ChromiumBrowser>(options_);
    const bool fresh = !browser_->ready();
    // The browser lives on across attempts: its processor time is counted from here, its
    // memory is its whole tree's at any moment. One started for this attempt, early or now,
    // is charged for its start-up too.
    ResourceWatch watch(
        browser_->pid(), limits_,
        fresh ? ResourceWatch::CountFrom::process_start : ResourceWatch::CountFrom::now);
    // The door's bound ends the attempt, once: the tab is then closed, and the browser goes on.
    bool network_bound_told = false;
    // The tree, every thread of a few dozen processes, is walked as often as the bounds need,
    // not at each message of the browser's (hundreds a page): the first look at once.
    auto next_look = ChromiumBrowser::Clock::now();
    browser_->while_waiting([&watch, &attempt, &network_bound_told, &next_look] {
      if (const auto now = ChromiumBrowser::Clock::now(); now >= next_look) {
        next_look = now + ResourceWatch::kCheckInterval;
        if (auto cause = watch.exceeded()) throw BoundPassed(*cause);
      }
      if (network_bound_told) return;
      if (auto cause = attempt.bound_reached()) {
        network_bound_told = true;
        throw AttemptFailed(*cause);
      }
    });
    // The watch lives only as long as this attempt.
    const ScopeExit unwatch([this]() noexcept { browser_->while_waiting(nullptr); });
    if (fresh) browser_->start(deadline);
    PagePrint how = print_;
    how.last_script = after_load;
    how.capture = capture;
    how.may_be_local = may_be_local;
    how.metadata = metadata;
    RenderOutcome outcome = browser_->print(url, output, how, deadline);
    // A page cut off at a bound may still print what it had, between two checks.
    if (auto cause = attempt.bound_reached()) outcome = {false, std::move(*cause)};
    return outcome;
  } catch (const BoundPassed& error) {
    browser_->kill();
    browser_.reset();
    return {false, error.what()};
  } catch (const DevToolsBroken& error) {
    return broken(error.what(), ChromiumBrowser::Clock::now() >= deadline, time_limit);
  } catch (const nlohmann::json::exception&) {
    return broken("the browser's answer is not as documented", false, time_limit);
  } catch (const AttemptFailed& error) {
    // Refused by the browser, or failed on our side: the page's failure, the browser goes on.
    return {false, error.what()};
  }
}

}  // namespace varrowen
