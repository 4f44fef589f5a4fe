#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "engine/attempt_failed.h"
#include "engine/browser_home.h"
#include "engine/browser_profile.h"
#include "engine/devtools_pipe.h"
#include "engine/page_engine.h"
#include "process/child_ended.h"
#include "process/child_process.h"
#include "process/spawn_thread.h"
#include "web/captured_page.h"
#include "web/local_network.h"

namespace varrowen {

// How the browser is started.
struct BrowserOptions {
  std::filesystem::path executable;
  // Authorities (PEM, one certificate each) trusted as roots beside the system's, from a home
  // of the browser's own.
  std::vector<std::string> trusted_authorities;
  // More flags, for tests. One that names a flag of ours again takes its place: a
  // --host-resolver-rules here would let the browser resolve names, mDNS among them.
  std::vector<std::string> extra_flags;
  // Where its process is started; empty for the calling thread, with which it then dies.
  SpawnChild spawn;
  // The proxy every request goes through, loopback's too ("http://127.0.0.1:PORT"); empty for
  // none.
  std::string proxy_server;
  // The door behind that proxy: the browser runs in a network of its own that holds the door's
  // listener alone, where the system gives one (process/own_network.h). None: the network.
  Door* door = nullptr;
};

// How a page is laid out on paper.
struct PagePrint {
  double paper_width_inches = 8.27;  // A4
  double paper_height_inches = 11.69;
  // Before the script below, the images the page loads late are brought in (late_images.h).
  bool load_late_images = true;
  // Run in the page before it is printed: the built-in style, the user's, the clean-up and
  // page-break scripts.
  std::string after_load_script;
  // Run after the script above, and after the page was captured: what only the PDF shows
  // (the source line, which each other format writes its own way). Not run without a print.
  std::string last_script;
  // Filled with the page as it stood after `after_load_script`, when given.
  CapturedPage* capture = nullptr;
  // Filled with what the page says of itself (page_metadata.h), when given.
  PageMetadata* metadata = nullptr;
  ImageBounds capture_bounds;
  // Where the names of requests lead; empty for the system's resolver.
  NameResolver resolve_name;
  // Whether the page may be a local one (LocalNetworkGuard).
  MayBeLocal may_be_local = MayBeLocal::yes;
  // How long after DOMContentLoaded a page that has not loaded is waited for.
  std::chrono::milliseconds load_wait{10000};
  // Told as each step of a print ends, for the benchmark: "target" (the tab opened and set up),
  // "DOMContentLoaded", "there" (loaded, or there enough to print), "scripts" (ours run),
  // "printToPDF", "stream" (the file written).
  std::function<void(std::string_view step)> step_done;
  // Page.printToPDF's parameters that take the place of ours, for the benchmark.
  nlohmann::json print_overrides = nlohmann::json::object();
};

// The length in CSS pixels of the printed area of paper `paper_inches` long: Page.printToPDF's
// margins are 1 cm (0.4 in) on each side by default, and a CSS inch is 96 px.
int printed_pixels(double paper_inches);

// The browser's command line: headless, driven over its pipe, with a private profile and no
// traffic of its own; its sandbox stays on unless we run as root, where it cannot start with it.
// (Its extra authorities are in its home: BrowserHome.)
std::vector<std::string> browser_command(const BrowserOptions& options,
                                         const std::filesystem::path& profile);

// One headless Chromium driven over its remote-debugging pipe, with its own private profile.
// Killed with everything it started, and its profile removed, when this goes away.
class ChromiumBrowser {
 public:
  using Clock = DevToolsPipe::Clock;

  // Starts the browser; start() then waits until it answers. Throws AttemptFailed when the home
  // for its extra authorities cannot be made.
  explicit ChromiumBrowser(const BrowserOptions& options);

  // Waits until `deadline` for the browser to answer, and tells it to refuse every download.
  // Throws DevToolsBroken.
  void start(Clock::time_point deadline);

  // Prints the page at `url` into the new file `output` in a tab of its own, once the
  // page is there: at its load event, or earlier once DOMContentLoaded has passed,
  // every image has loaded or failed and the network has been almost idle for a moment; and at
  // the latest `how.load_wait` after DOMContentLoaded, with whatever is still on its way.
  // The page's dialogs are accepted at once, its own print does nothing, and a navigation it
  // starts once it is there is refused: that document is printed.
  // Gives a page that failed to load as an outcome; throws DevToolsBroken when the browser
  // breaks the conversation (it must then be killed), DevToolsRefused when it refuses a step,
  // AttemptFailed when the PDF passes our bound or its file cannot be written. Each page has a
  // browser context of its own, made for it and disposed of before this returns, with every
  // target the page opened (popups, service workers) and what it stored: nothing of it runs on
  // into the next page's attempt. When the browser does not dispose of it in time, or refuses
  // to, the browser is killed (after a page that was printed, its PDF stands). With `output` empty
  // nothing is printed: the page is loaded and captured (`how.capture`) alone.
  RenderOutcome print(const std::string& url, const std::filesystem::path& output,
                      const PagePrint& how, Clock::time_point deadline);

  // Whether start() succeeded: the browser has answered.
  bool ready() const { return ready_; }
  // Whether its process has ended (it crashed, or was killed from outside).
  bool has_ended() const { return process_.has_ended(); }
  // Kills the browser with everything it started.
  void kill() noexcept { process_.kill(); }
  // The browser's own last words, from its standard error.
  std::string last_error_line() const { return varrowen::last_error_line(process_.stderr_tail()); }
  pid_t pid() const { return process_.pid(); }
  // Run about every 100 ms while waiting for the browser; what it throws ends the wait.
  void while_waiting(std::function<void()> check) { pipe_.while_waiting = std::move(check); }

 private:
  // The page's browser context and its tab; empty when none is open.
  struct Tab {
    std::string context;
    std::string target;
    std::string session;
  };
  void open_tab(Clock::time_point deadline);
  // Disposes of the context within a bound of its own; throws DevToolsBroken when it is not.
  void close_tab();
  RenderOutcome print_in(const std::string& target, const std::string& session,
                         const std::string& url, const std::filesystem::path& output,
                         const PagePrint& how, Clock::time_point deadline);
  void save_stream(const std::string& session, const std::string& stream,
                   const std::filesystem::path& output, Clock::time_point deadline);

  BrowserProfile profile_;  // removed last, once the browser is dead
  BrowserHome home_;
  std::string proxy_server_;  // each context is told it
  ChildProcess process_;
  DoorEntrance entrance_;  // to the door from the browser's own network, when it has one
  DevToolsPipe pipe_;
  bool ready_ = false;
  bool frames_on_demand_;
  Tab tab_;
};

}  // namespace varrowen
