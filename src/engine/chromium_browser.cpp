#include "engine/chromium_browser.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/byte_count.h"
#include "core/descriptor_io.h"
#include "core/save_steps.h"
#include "core/scope_exit.h"
#include "engine/evaluated_value.h"
#include "engine/late_images.h"
#include "engine/page_capture.h"
#include "engine/page_frames.h"
#include "engine/page_metadata.h"
#include "engine/tab_events.h"
#include "process/own_network.h"
#include "text/base64.h"

namespace varrowen {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The PDF is read in chunks of this size (before base64), and no PDF beyond kMaxPdfBytes is
// taken: that is no page any more.
constexpr int kChunkBytes = 1 << 20;
constexpr std::uintmax_t kMaxPdfBytes = std::uintmax_t{1} << 30;

// In CSS pixels: Chromium prints 1 px at 0.75 pt, so no text comes out under 10.5 pt.
constexpr int kMinimumFontPixels = 14;

// The browser's settings for the profile: no text below the minimum size (as wkhtmltopdf's
// --minimum-font-size), and no prompts.
void write_preferences(const fs::path& profile) {
  const json preferences = {
      {"webkit",
       {{"webprefs",
         {{"minimum_font_size", kMinimumFontPixels},
          {"minimum_logical_font_size", kMinimumFontPixels}}}}},
  };
  fs::create_directory(profile / "Default");
  std::ofstream out(profile / "Default" / "Preferences");
  out << preferences.dump();
  if (!out.flush()) throw std::runtime_error("cannot write the browser's preferences");
}

ChildProcess spawn_browser(const BrowserOptions& options, const fs::path& profile,
                           const BrowserHome& home) {
  write_preferences(profile);
  SpawnOptions spawn;
  spawn.command_pipes = true;
  spawn.capture_stderr = true;
  spawn.environment = home.environment();
  // What the browser puts in the temporary folder (a download's start before it is refused,
  // among others) goes into its profile, and with it when the browser is done, killed or not.
  const fs::path temporary = profile / "tmp";
  fs::create_directory(temporary);
  spawn.environment.push_back("TMPDIR=" + temporary.string());
  if (options.door != nullptr && !own_network_refused())
    spawn.own_network = OwnNetwork{options.door->port(), {}};
  const std::vector<std::string> command = browser_command(options, profile);
  return options.spawn ? options.spawn(command, spawn) : ChildProcess::spawn(command, spawn);
}

// The browser's own network (when it has one) leads to the door alone.
DoorEntrance admit_own_network(Door* door, ChildProcess& browser) {
  OwnNetworkEnds own = browser.take_own_network();
  return own.listener ? door->admit(std::move(own.listener)) : DoorEntrance();
}

std::string string_at(const json& object, const char* key, const char* what) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string())
    throw DevToolsBroken(std::string("the browser's answer holds no ") + what);
  return found->get<std::string>();
}

// The bytes of a stream chunk, which the browser sends as base64 when they are binary.
std::string chunk_bytes(const json& chunk) {
  std::string data = string_at(chunk, "data", "data");
  if (!chunk.value("base64Encoded", false)) return data;
  auto bytes = decode_base64(data);
  if (!bytes) throw DevToolsBroken("the browser sent a stream chunk that is not base64");
  return std::move(*bytes);
}

// Chromium refuses every download (start()). A tab sent on to one before its page has loaded is
// left where it was, and that load never told: the attempt ends at once, not at its deadline.
const char* const kDownloadRefused = "the page led to a download, which the browser refuses";

// While it is on, a download begun by the tab's main frame throws AttemptFailed out of the
// pipe's wait; the hook set before it still sees every event, and is alone again after end().
class FailOnDownload {
 public:
  // A tab's main frame has the target's id.
  FailOnDownload(DevToolsPipe& pipe, std::string target)
      : pipe_(pipe), earlier_(pipe.event_hook), frame_(std::move(target)) {
    pipe_.event_hook = [this](const json& event) {
      if (begun_here(event)) throw AttemptFailed(kDownloadRefused);
      return earlier_ && earlier_(event);
    };
  }
  FailOnDownload(const FailOnDownload&) = delete;
  FailOnDownload& operator=(const FailOnDownload&) = delete;
  ~FailOnDownload() { end(); }

  void end() noexcept {
    if (on_) pipe_.event_hook = std::move(earlier_);
    on_ = false;
  }

 private:
  bool begun_here(const json& event) const {
    if (event.value("method", "") != "Browser.downloadWillBegin") return false;
    const auto params = event.find("params");
    return params != event.end() && params->is_object() && params->value("frameId", "") == frame_;
  }

  DevToolsPipe& pipe_;
  std::function<bool(const json&)> earlier_;
  std::string frame_;
  bool on_ = true;
};

// A tab sent on, before its page has loaded, to an answer it does not show (204 No Content, 205,
// or a download, whose own event may come later) stops loading without that navigation ever
// committing, and the page's load is never told.
const char* const kNothingShown =
    "the page sent the browser on to nothing to show (a download, or an empty answer such as "
    "204 No Content)";

// While it is on, the tab's main frame stopping with its latest navigation uncommitted throws
// AttemptFailed out of the pipe's wait; the hook set before it still sees every event.
class FailOnNothingShown {
 public:
  FailOnNothingShown(DevToolsPipe& pipe, std::string target)
      : pipe_(pipe), earlier_(pipe.event_hook), frame_(std::move(target)) {
    pipe_.event_hook = [this](const json& event) {
      take(event);
      return earlier_ && earlier_(event);
    };
  }
  FailOnNothingShown(const FailOnNothingShown&) = delete;
  FailOnNothingShown& operator=(const FailOnNothingShown&) = delete;
  ~FailOnNothingShown() { end(); }

  void end() noexcept {
    if (on_) pipe_.event_hook = std::move(earlier_);
    on_ = false;
  }

 private:
  void take(const json& event) {
    const std::string method = event.value("method", "");
    const auto params = event.find("params");
    if (params == event.end() || !params->is_object()) return;
    if (method == "Page.frameStartedNavigating" && params->value("frameId", "") == frame_ &&
        params->value("navigationType", "") == "differentDocument") {
      latest_ = params->value("loaderId", "");
      committed_ = false;
    } else if (method == "Page.frameNavigated") {
      const auto frame = params->find("frame");
      if (frame != params->end() && frame->is_object() && frame->value("id", "") == frame_ &&
          frame->value("loaderId", "") == latest_)
        committed_ = true;
    } else if (method == "Page.frameStoppedLoading" && params->value("frameId", "") == frame_ &&
               !latest_.empty() && !committed_) {
      throw AttemptFailed(kNothingShown);
    }
  }

  DevToolsPipe& pipe_;
  std::function<bool(const json&)> earlier_;
  std::string frame_;
  std::string latest_;  // the main frame's latest navigation to another document
  bool committed_ = false;
  bool on_ = true;
};

void write_all(int fd, std::string_view bytes, const fs::path& file) {
  if (const std::error_code error = varrowen::write_all(fd, bytes, Deadline::max()))
    throw std::system_error(error, "write " + file.string());
}

// Run in every frame before the page's own scripts: the page's own print would hold the
// tab's printer, and ours would then be refused.
constexpr const char* kNewDocumentScript = "window.print = function () {};";

// Whether every image of the document has loaded or failed. One the browser defers until it is
// scrolled to (loading="lazy") is not waited for: a printed page is never scrolled.
constexpr const char* kImagesSettled =
    "(function () {"
    "  var images = document.images;"
    "  for (var i = 0; i < images.length; ++i)"
    "    if (!images[i].complete && images[i].loading !== 'lazy') return false;"
    "  return true;"
    "})()";

// How often a page whose network is almost idle is asked again whether its images have come.
constexpr auto kImagePoll = std::chrono::milliseconds(100);

bool images_settled(DevToolsPipe& pipe, const std::string& session,
                    DevToolsPipe::Clock::time_point deadline) {
  return evaluated_true(pipe.call("Runtime.evaluate",
                                  {{"expression", kImagesSettled}, {"returnByValue", true}},
                                  session, deadline));
}

// Waits until the document that `loader` brings into `frame` (or one a redirect brings in its
// place, as `events` tells) is there to be printed: its load event; or DOMContentLoaded, the
// network almost idle (Chromium's own judgement: at most two requests open for half a second)
// and every image settled; or `load_wait` after DOMContentLoaded, whatever is still on its way
// then. A host that never answers holds the load event, and would otherwise hold the attempt to
// its deadline. Throws DevToolsBroken at `deadline`.
void wait_until_there(DevToolsPipe& pipe, const std::string& session, const std::string& frame,
                      const std::string& loader, const TabEvents& events, const PagePrint& how,
                      DevToolsPipe::Clock::time_point deadline) {
  using Clock = DevToolsPipe::Clock;
  bool ready = false;  // DOMContentLoaded has passed
  bool idle = false;
  Clock::time_point bound = deadline;
  const auto of_this_document = [&](const json& params) {
    return params.value("frameId", "") == frame &&
           params.value("loaderId", "") == events.document(loader);
  };
  for (;;) {
    Clock::time_point until = bound;
    if (ready && idle) {
      if (images_settled(pipe, session, deadline)) return;
      until = std::min(bound, Clock::now() + kImagePoll);
    }
    const auto event =
        pipe.wait_for_event_until("Page.lifecycleEvent", session, of_this_document, until);
    if (!event) {
      if (Clock::now() >= deadline) throw DevToolsBroken("the browser did not answer in time");
      if (ready && Clock::now() >= bound) return;
      continue;
    }
    const std::string name = event->value("name", "");
    if (name == "load") return;
    if (name == "DOMContentLoaded" && !ready) {
      ready = true;
      bound = std::min(deadline, Clock::now() + how.load_wait);
      if (how.step_done) how.step_done(name);
      save_step_done(name);
    } else if (name == "networkAlmostIdle") {
      idle = true;
    }
  }
}

void tell(const PagePrint& how, std::string_view step) {
  if (how.step_done) how.step_done(step);
  save_step_done(step);
}

// A page that is not itself on this machine or a private network may not make the browser
// request such addresses: every request is held until its host is judged. A local page's
// documents alone are held, to keep the one that loaded.
void hold_requests(DevToolsPipe& pipe, const std::string& session, const LocalNetworkGuard& guard,
                   DevToolsPipe::Clock::time_point deadline) {
  const json held = guard.page_is_local()
                        ? json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}}})
                        : json::array({{{"urlPattern", "*"}}});
  pipe.call("Fetch.enable", {{"patterns", held}}, session, deadline);
}

// Sends the tab `target` to `url` and waits until the page is there (wait_until_there); from
// then on the page stands as it is, wherever its scripts send the browser. Gives why not for
// a page the browser could not load.
std::optional<RenderOutcome> load_page(DevToolsPipe& pipe, const std::string& target,
                                       const std::string& session, const std::string& url,
                                       TabEvents& events, const PagePrint& how,
                                       DevToolsPipe::Clock::time_point deadline) {
  FailOnDownload downloads(pipe, target);
  FailOnNothingShown nothing_shown(pipe, target);
  const json navigated = pipe.call("Page.navigate", {{"url", url}}, session, deadline);
  if (navigated.value("isDownload", false)) throw AttemptFailed(kDownloadRefused);
  if (const auto error = navigated.find("errorText");
      error != navigated.end() && error->is_string() && !error->get<std::string>().empty()) {
    return RenderOutcome{false, "the page did not load (" + error->get<std::string>() + ")"};
  }
  // The events of this navigation's document: the blank page's came before.
  const std::string frame = string_at(navigated, "frameId", "frame");
  const std::string loader = string_at(navigated, "loaderId", "loader");
  events.printing(loader);
  wait_until_there(pipe, session, frame, loader, events, how, deadline);
  tell(how, "there");
  nothing_shown.end();
  downloads.end();
  events.loaded();
  return std::nullopt;
}

// The page-break script measures blocks where the print will put them: the page is laid out
// for paper, as wide as the printed area, while the after-load script runs.
void run_after_load_script(DevToolsPipe& pipe, const std::string& session, const PagePrint& how,
                           DevToolsPipe::Clock::time_point deadline) {
  pipe.call("Emulation.setEmulatedMedia", {{"media", "print"}}, session, deadline);
  pipe.call("Emulation.setDeviceMetricsOverride",
            {{"width", printed_pixels(how.paper_width_inches)},
             {"height", printed_pixels(how.paper_height_inches)},
             {"deviceScaleFactor", 1},
             {"mobile", false}},
            session, deadline);
  pipe.call("Runtime.evaluate", {{"expression", how.after_load_script}}, session, deadline);
  pipe.call("Emulation.clearDeviceMetricsOverride", json::object(), session, deadline);
  pipe.call("Emulation.setEmulatedMedia", {{"media", ""}}, session, deadline);
}

// How long the page that is there is given to answer a question of ours: one whose scripts keep
// its renderer busy answers none until they rest, which may be never.
constexpr auto kAnswerWait = std::chrono::seconds(3);

bool answers_soon(DevToolsPipe& pipe, const std::string& session,
                  DevToolsPipe::Clock::time_point deadline) {
  const auto until = std::min(deadline, DevToolsPipe::Clock::now() + kAnswerWait);
  return pipe.call_until("Runtime.evaluate", {{"expression", "0"}}, session, until).has_value();
}

// The page's own scripts stop: the one running now is ended, and none runs again in this
// document (no timer, handler or frame callback, ours neither). Both are answered even while a
// script of the page runs; our own Runtime.evaluate still runs afterwards.
void stop_page_scripts(DevToolsPipe& pipe, const std::string& session,
                       DevToolsPipe::Clock::time_point deadline) {
  pipe.call("Emulation.setScriptExecutionDisabled", {{"value", true}}, session, deadline);
  pipe.call("Runtime.terminateExecution", json::object(), session, deadline);
}

// What is done to the page that is there before it is printed: the frame it asked for given,
// where its frames are ours to give (page_frames.h); its late images brought in; its own
// scripts stopped, so that it is printed from what is there, as it was captured; its
// animations ended; our scripts run and the page captured between them; the last script only
// for a print. A page that does not answer at once has its scripts stopped first, and goes
// without its frame and the late images (that step waits on timers).
void run_our_scripts(DevToolsPipe& pipe, const std::string& session, const PagePrint& how,
                     bool printing, bool frames_given, DevToolsPipe::Clock::time_point deadline) {
  const bool answers = answers_soon(pipe, session, deadline);
  if (answers && frames_given) give_frame_if_asked(pipe, session, deadline);
  if (answers && how.load_late_images) {
    // The step scrolls a screen at a frame, and the page's observers fire as a frame is made.
    if (frames_given) pipe.give_frames(session);
    const ScopeExit no_frames([&pipe]() noexcept { pipe.give_frames({}); });
    load_late_images(pipe, session, deadline);
  }
  save_step_done("late images");
  stop_page_scripts(pipe, session, deadline);
  end_animations(pipe, session, deadline);
  if (how.metadata != nullptr) *how.metadata = read_page_metadata(pipe, session, deadline);
  if (!how.after_load_script.empty()) run_after_load_script(pipe, session, how, deadline);
  if (how.capture != nullptr)
    capture_page(pipe, session, *how.capture, how.capture_bounds, deadline);
  if (printing && !how.last_script.empty())
    pipe.call("Runtime.evaluate", {{"expression", how.last_script}}, session, deadline);
  tell(how, "scripts");
}

json print_options(const PagePrint& how) {
  json options = {{"paperWidth", how.paper_width_inches},
                  {"paperHeight", how.paper_height_inches},
                  {"printBackground", true},
                  {"displayHeaderFooter", false},
                  {"generateDocumentOutline", true},
                  {"transferMode", "ReturnAsStream"}};
  options.update(how.print_overrides);
  return options;
}

// How long the browser is given to close a page's context with all it opened; past it the
// browser is killed, as for a broken conversation.
constexpr auto kDisposeBound = std::chrono::seconds(10);

}  // namespace

int printed_pixels(double paper_inches) {
  constexpr double margins_inches = 2 * 0.4;
  constexpr double pixels_per_inch = 96;
  return static_cast<int>((paper_inches - margins_inches) * pixels_per_inch);
}

std::vector<std::string> browser_command(const BrowserOptions& options, const fs::path& profile) {
  // No traffic of the browser's own. The headless shell has no updater, safe browsing, sync,
  // account, metrics or variations service to call; the desktop build has, and reads these.
  std::vector<std::string> command = {options.executable.string(),
                                      "--headless",
                                      "--remote-debugging-pipe",
                                      "--user-data-dir=" + profile.string(),
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--disable-domain-reliability",
                                      "--disable-client-side-phishing-detection",
                                      "--safebrowsing-disable-auto-update",
                                      "--metrics-recording-only",
                                      "--disable-breakpad",
                                      "--no-pings",
                                      "--disable-gpu",
                                      "--disable-quic"};
  // What a headless print has no use for: each costs processor time on every page. A page a
  // tab leaves is not kept alive in the back-forward cache either.
  for (const char* quieter :
       {"--disable-extensions", "--disable-default-apps", "--mute-audio",
        "--disable-features=Translate,MediaRouter,OptimizationHints,AutofillServerCommunication,"
        "BackForwardCache,OptimizationHintsFetching,OptimizationGuideModelDownloading,"
        "DnsOverHttps,InterestFeedContentSuggestions"})
    command.push_back(quieter);
  if (frames_on_demand(options.executable)) {
    command.push_back("--enable-begin-frame-control");
    // Without it the browser refuses to be asked for a frame.
    command.push_back("--run-all-compositor-stages-before-draw");
  }
  if (geteuid() == 0) command.push_back("--no-sandbox");
  if (!options.proxy_server.empty()) {
    command.push_back("--proxy-server=" + options.proxy_server);
    // Without it, loopback addresses would bypass the proxy.
    command.push_back("--proxy-bypass-list=<-loopback>");
    // WebRTC would otherwise send datagrams straight to any address a page names (STUN and
    // TURN servers, a peer of its own answer): it is left the proxy, TCP through the door.
    command.push_back("--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
    // Every request names its host to the door, which looks it up: the browser has no name of
    // its own to resolve. Without this it would still ask the link by mDNS for a ".local"
    // candidate a page names, and could ask a name server over HTTPS. Such a name is led to
    // an address, not to ~NOTFOUND, which WebRTC would ask the link for by mDNS in its place.
    command.push_back(
        "--host-resolver-rules=MAP *.local 0.0.0.0, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1");
  }
  command.insert(command.end(), options.extra_flags.begin(), options.extra_flags.end());
  command.push_back("about:blank");
  return command;
}

ChromiumBrowser::ChromiumBrowser(const BrowserOptions& options)
    : home_(options.trusted_authorities),
      proxy_server_(options.proxy_server),
      process_(spawn_browser(options, profile_.path(), home_)),
      entrance_(admit_own_network(options.door, process_)),
      pipe_(process_.take_command_writer(), process_.take_answer_reader()),
      frames_on_demand_(frames_on_demand(options.executable)) {}

void ChromiumBrowser::start(Clock::time_point deadline) {
  pipe_.call("Browser.getVersion", json::object(), "", deadline);
  // Nothing of a page may be written outside our own files, and a browser that would save
  // downloads is not used. The events tell which tab a refused download came from.
  try {
    pipe_.call("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"eventsEnabled", true}}, "",
               deadline);
  } catch (const DevToolsRefused& refused) {
    throw DevToolsBroken(refused.what());
  }
  ready_ = true;
}

RenderOutcome ChromiumBrowser::print(const std::string& url, const fs::path& output,
                                     const PagePrint& how, Clock::time_point deadline) {
  open_tab(deadline);
  RenderOutcome outcome;
  std::exception_ptr failed;
  try {
    outcome = print_in(tab_.target, tab_.session, url, output, how, deadline);
  } catch (const DevToolsBroken&) {
    throw;  // the browser is killed, and its tabs with it
  } catch (...) {
    failed = std::current_exception();
  }
  try {
    close_tab();
  } catch (const DevToolsBroken&) {
    if (failed || !outcome.finished) throw;
    // The page's PDF stands; what it left running goes with the browser, and the next page
    // gets a new one.
    kill();
  }
  if (failed) std::rethrow_exception(failed);
  return outcome;
}

void ChromiumBrowser::open_tab(Clock::time_point deadline) {
  // A context of the page's own: what it opens, stores and registers goes with it.
  json context = json::object();
  if (!proxy_server_.empty())
    context = {{"proxyServer", proxy_server_}, {"proxyBypassList", "<-loopback>"}};
  const json made = pipe_.call("Target.createBrowserContext", context, "", deadline);
  tab_.context = string_at(made, "browserContextId", "browser context");
  try {
    // Each context is told on its own; one that would save downloads is not used (start()).
    try {
      pipe_.call(
          "Browser.setDownloadBehavior",
          {{"behavior", "deny"}, {"eventsEnabled", true}, {"browserContextId", tab_.context}}, "",
          deadline);
    } catch (const DevToolsRefused& refused) {
      throw DevToolsBroken(refused.what());
    }
    json target = {{"url", "about:blank"}, {"browserContextId", tab_.context}};
    if (frames_on_demand_) target["enableBeginFrameControl"] = true;
    const json created = pipe_.call("Target.createTarget", target, "", deadline);
    tab_.target = string_at(created, "targetId", "target");
    const json attached = pipe_.call("Target.attachToTarget",
                                     {{"targetId", tab_.target}, {"flatten", true}}, "", deadline);
    tab_.session = string_at(attached, "sessionId", "session");
    pipe_.call("Page.enable", json::object(), tab_.session, deadline);
    pipe_.call("Page.addScriptToEvaluateOnNewDocument", {{"source", kNewDocumentScript}},
               tab_.session, deadline);
    if (frames_on_demand_)
      pipe_.call("Page.addScriptToEvaluateOnNewDocument", {{"source", kFrameAskedScript}},
                 tab_.session, deadline);
    pipe_.call("Page.setLifecycleEventsEnabled", {{"enabled", true}}, tab_.session, deadline);
    // The style and the clean-up script are ours: a page's content security policy must not
    // keep them out.
    pipe_.call("Page.setBypassCSP", {{"enabled", true}}, tab_.session, deadline);
    save_step_done("context and tab");
  } catch (const DevToolsBroken&) {
    throw;
  } catch (...) {
    close_tab();
    throw;
  }
}

void ChromiumBrowser::close_tab() {
  if (tab_.context.empty()) return;
  const Tab tab = std::exchange(tab_, {});
  if (!tab.session.empty()) pipe_.drop_events(tab.session);
  // A network bound the attempt reaches meanwhile does not cut the wait short: the engine
  // tells it once the print is over. What breaks the browser still ends the wait.
  const std::function<void()> check = pipe_.while_waiting;
  const ScopeExit restore([&]() noexcept { pipe_.while_waiting = check; });
  pipe_.while_waiting = [&check] {
    try {
      if (check) check();
    } catch (const DevToolsBroken&) {
      throw;
    } catch (const AttemptFailed&) {
    }
  };
  // Answered once its popups, workers and storage are gone; a refusal leaves them running,
  // and the browser is then not trusted with the next page.
  try {
    pipe_.call("Target.disposeBrowserContext", {{"browserContextId", tab.context}}, "",
               Clock::now() + kDisposeBound);
  } catch (const DevToolsRefused& refused) {
    throw DevToolsBroken(refused.what());
  }
  save_step_done("context disposed");
}

RenderOutcome ChromiumBrowser::print_in(const std::string& target, const std::string& session,
                                        const std::string& url, const fs::path& output,
                                        const PagePrint& how, Clock::time_point deadline) {
  const ScopeExit drop([&]() noexcept { pipe_.drop_events(session); });
  LocalNetworkGuard guard(url, how.may_be_local, how.resolve_name);
  TabEvents events(pipe_, session, target, guard, deadline);
  const ScopeExit reset([&]() noexcept { pipe_.event_hook = nullptr; });
  pipe_.event_hook = [&events](const json& event) { return events.take(event); };
  hold_requests(pipe_, session, guard, deadline);
  tell(how, "target");
  if (auto failed = load_page(pipe_, target, session, url, events, how, deadline)) return *failed;

  const bool printing = !output.empty();
  run_our_scripts(pipe_, session, how, printing, frames_on_demand_, deadline);
  if (printing) {
    const json printed = pipe_.call("Page.printToPDF", print_options(how), session, deadline);
    tell(how, "printToPDF");
    save_stream(session, string_at(printed, "stream", "stream"), output, deadline);
    tell(how, "stream");
  }
  return {true, {}};
}

void ChromiumBrowser::save_stream(const std::string& session, const std::string& stream,
                                  const fs::path& output, Clock::time_point deadline) {
  const UniqueFd file(::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file) {
    const int error = errno;
    throw AttemptFailed("open " + output.string() + ": " + std::generic_category().message(error));
  }
  std::uintmax_t total = 0;
  for (;;) {
    // Read on the tab's session: the browser's own does not know the stream.
    const json chunk =
        pipe_.call("IO.read", {{"handle", stream}, {"size", kChunkBytes}}, session, deadline);
    const std::string bytes = chunk_bytes(chunk);
    total += bytes.size();
    if (total > kMaxPdfBytes)
      throw AttemptFailed("the PDF is over " + describe_bytes(kMaxPdfBytes));
    try {
      write_all(file.get(), bytes, output);
    } catch (const std::system_error& error) {
      throw AttemptFailed(error.what());
    }
    if (chunk.value("eof", false)) break;
    if (bytes.empty()) throw DevToolsBroken("the browser sent an empty chunk before the end");
  }
  pipe_.call("IO.close", {{"handle", stream}}, session, deadline);
}

}  // namespace varrowen
