/*
 * Drives a Chromium process through DevTools commands, each a JSON call answered over one pipe.
 * The constructor does the whole set-up in order: spawn, create a tab, attach to it, enable
 * events, navigate, wait for the load. Attaching yields the session id that later calls pass to
 * reach the tab; the calls before it pass an empty one. A hook on the pipe gathers console
 * messages and errors into console_.
 */
#include "support/page_in_browser.h"

#include <stdexcept>

#include "engine/chromium_browser.h"
#include "text/base64.h"

namespace varrowen {

using json = nlohmann::json;

namespace {

ChildProcess spawn_plain_browser(const std::filesystem::path& executable,
                                 const std::filesystem::path& profile) {
  BrowserOptions options;
  options.executable = executable;
  SpawnOptions spawn;
  spawn.command_pipes = true;
  spawn.capture_stderr = true;
  return ChildProcess::spawn(browser_command(options, profile), spawn);
}

}  // namespace

// Members are built in declaration order: the profile gives the path the browser is started with,
// and the process must exist before its pipe ends can be taken.
PageInBrowser::PageInBrowser(const std::filesystem::path& executable, const std::string& url,
                             Clock::time_point deadline)
    : process_(spawn_plain_browser(executable, profile_.path())),
      pipe_(process_.take_command_writer(), process_.take_answer_reader()) {
  // The hook keeps this object's address, so the object must stay where it was built.
  pipe_.event_hook = [this](const json& event) {
    const std::string method = event.value("method", "");
    if (method == "Runtime.consoleAPICalled" || method == "Runtime.exceptionThrown" ||
        method == "Log.entryAdded") {
      console_ += event["params"].dump() + "\n";
      return true;
    }
    return false;
  };
  // The tab starts blank so that the events are enabled before any script of the wanted page runs.
  const json created = pipe_.call("Target.createTarget", {{"url", "about:blank"}}, "", deadline);
  const json attached =
      pipe_.call("Target.attachToTarget", {{"targetId", created.at("targetId")}, {"flatten", true}},
                 "", deadline);
  session_ = attached.at("sessionId").get<std::string>();
  for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable"})
    pipe_.call(domain, json::object(), session_, deadline);
  pipe_.call("Page.setLifecycleEventsEnabled", {{"enabled", true}}, session_, deadline);
  const json navigated = pipe_.call("Page.navigate", {{"url", url}}, session_, deadline);
  // A failed navigation still answers the call normally and tells of the failure in errorText.
  if (navigated.contains("errorText"))
    throw std::runtime_error("the browser did not open " + url + ": " + navigated.dump());
  // The load of this document, not of the blank one before it.
  const json loader = navigated.at("loaderId");
  pipe_.wait_for_event(
      "Page.lifecycleEvent", session_,
      [&](const json& params) {
        return params.value("name", "") == "load" && params["loaderId"] == loader;
      },
      deadline);
}

json PageInBrowser::evaluate(const std::string& expression, Clock::time_point deadline) {
  const json answer =
      pipe_.call("Runtime.evaluate",
                 {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
                 session_, deadline);
  if (answer.contains("exceptionDetails"))
    throw std::runtime_error("the page's script threw: " + answer["exceptionDetails"].dump());
  // A result without a value, such as undefined, comes back as JSON null.
  return answer.at("result").value("value", json());
}

void PageInBrowser::type(const std::string& text, Clock::time_point deadline) {
  pipe_.call("Input.insertText", {{"text", text}}, session_, deadline);
}

std::string PageInBrowser::screenshot_png(int width, int height, Clock::time_point deadline) {
  // The override is not undone after the shot. With a scale factor of 1, 800 by 600 gives a PNG of
  // 800 by 600 pixels.
  pipe_.call("Emulation.setDeviceMetricsOverride",
             {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}},
             session_, deadline);
  const json shot = pipe_.call("Page.captureScreenshot", {{"format", "png"}}, session_, deadline);
  auto bytes = decode_base64(shot.at("data").get<std::string>());
  if (!bytes) throw std::runtime_error("the browser's screenshot is not base64");
  return std::move(*bytes);
}

}  // namespace varrowen
