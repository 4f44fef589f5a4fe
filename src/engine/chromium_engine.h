#pragma once

#include <exception>
#include <memory>

#include "core/settings.h"
#include "door/door.h"
#include "engine/chromium_browser.h"
#include "engine/page_engine.h"
#include "process/resource_watch.h"

namespace varrowen {

// The paper size named `page_size` (one of those the settings accept) in inches, width first;
// A4 for a name it does not know.
std::pair<double, double> paper_inches(const std::string& page_size);

// What is run in a page before it is printed: the built-in style and the user's style sheet
// added after it, the clean-up script when `pdf.clean` is on, the reader view as `reader`
// asks (reader_view.h), and the page breaks' script.
std::string after_load_script(const PdfSettings& pdf, ReaderView reader = ReaderView::whole);

// Chromium as a page engine: one browser, started at the first page and kept for the pages and
// attempts after it. A browser that hangs, crashes or breaks the protocol costs the attempt at
// hand only: it is killed with everything it started, and the next attempt starts a new one.
class ChromiumEngine : public PageEngine {
 public:
  // `engine` gives the bounds on an attempt and how long a page that has not loaded is waited
  // for; `door`: the way to the network that `options.proxy_server` names, for its attempts
  // and bounds; none (nullptr) when the browser reaches the network itself.
  // `reader`: what of each page is kept (reader_view.h); the whole page unless told.
  ChromiumEngine(BrowserOptions options, const PdfSettings& pdf, const EngineSettings& engine,
                 NameResolver resolve_name, Door* door = nullptr,
                 ReaderView reader = ReaderView::whole);
  ~ChromiumEngine() override;

  RenderOutcome render(const std::string& url, MayBeLocal may_be_local,
                       const std::filesystem::path& output, std::chrono::seconds time_limit,
                       const std::string& after_load, CapturedPage* capture,
                       PageMetadata* metadata) override;

  // Starts the browser for the next attempt when none runs, without waiting for its answer, so
  // that its start-up overlaps what comes before the attempt (the read of the page's title).
  // The attempt then waits for the answer within its own bounds, and a browser that could not
  // be started fails it with the same cause as one started there.
  void start_browser() noexcept;

  const BrowserOptions& options() const { return options_; }
  // The running browser's pid, or -1 when none runs (for tests).
  pid_t browser_pid() const { return browser_ ? browser_->pid() : -1; }

 private:
  RenderOutcome broken(const std::string& why, bool timed_out, std::chrono::seconds time_limit);

  BrowserOptions options_;
  PagePrint print_;
  ResourceLimits limits_;
  Door* door_;
  std::unique_ptr<ChromiumBrowser> browser_;
  // Why the browser start_browser() began could not be made; the next attempt fails with it.
  std::exception_ptr start_failed_;
};

}  // namespace varrowen
