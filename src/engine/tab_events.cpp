/*
 * Decides, event by event, which requests and navigations of one tab go on while its page is
 * printed. Requests and the browser's announcements of navigations come in either order, so
 * whichever is first waits in a list, held_ or announced_, for its counterpart with the same
 * address. Lifecycle and commit events track how far the main frame's document has got, and once
 * that locks the tab, held requests are refused and later navigations with them.
 */
#include "engine/tab_events.h"

#include <algorithm>
#include <utility>

namespace varrowen {

using json = nlohmann::json;

namespace {

std::string without_fragment(std::string url) {
  if (const auto hash = url.find('#'); hash != std::string::npos) url.resize(hash);
  return url;
}

}  // namespace

TabEvents::TabEvents(DevToolsPipe& pipe, std::string session, std::string main_frame,
                     LocalNetworkGuard& guard, DevToolsPipe::Clock::time_point deadline)
    : pipe_(pipe),
      session_(std::move(session)),
      main_frame_(std::move(main_frame)),
      guard_(guard),
      deadline_(deadline) {}

void TabEvents::loaded() {
  // Nothing is added to held_ once this is set, so a second call finds nothing left to refuse.
  locked_ = true;
  refuse_held();
}

void TabEvents::printing(std::string loader) {
  printed_loader_ = std::move(loader);
}

std::string TabEvents::document(const std::string& navigated) const {
  return current_loader_.empty() ? navigated : current_loader_;
}

// True means the event is used up here; false leaves it to the caller, even where its content has
// been noted.
bool TabEvents::take(const json& event) {
  if (event.value("sessionId", "") != session_) return false;
  const std::string method = event.value("method", "");
  const auto params = event.find("params");
  if (params == event.end() || !params->is_object()) return false;
  if (method == "Page.lifecycleEvent") {
    lifecycle(*params);
    return false;  // the wait needs it too
  }
  if (method == "Page.frameNavigated") {
    committed(*params);
    return false;
  }
  if (method == "Page.frameRequestedNavigation") {
    navigation_requested(*params);
    return false;
  }
  if (method == "Page.javascriptDialogOpening") {
    pipe_.post("Page.handleJavaScriptDialog",
               {{"accept", true}, {"promptText", params->value("defaultPrompt", "")}}, session_,
               deadline_);
    return true;
  }
  if (method == "Fetch.requestPaused") {
    request_paused(*params);
    return true;
  }
  return false;
}

void TabEvents::committed(const json& params) {
  const auto frame = params.find("frame");
  // The blank page the tab was opened on may commit late; the print's own navigation has
  // its request seen first.
  if (frame == params.end() || !frame->is_object() || frame->value("id", "") != main_frame_ ||
      !own_request_seen_)
    return;
  current_loader_ = frame->value("loaderId", "");
  // The new document starts afresh: a navigation it asks for before its own DOMContentLoaded is
  // followed again.
  current_content_loaded_ = false;
}

void TabEvents::lifecycle(const json& params) {
  if (params.value("frameId", "") != main_frame_) return;
  const std::string name = params.value("name", "");
  const std::string loader = params.value("loaderId", "");
  if (loader == current_loader_ && (name == "DOMContentLoaded" || name == "load"))
    current_content_loaded_ = true;
  // If printing() named A and a redirect then committed B, document() gives B, so a late load
  // event of A locks nothing. Before printing() no load event does.
  if (name == "load" && !printed_loader_.empty() && loader == document(printed_loader_)) loaded();
}

void TabEvents::navigation_requested(const json& params) {
  if (params.value("frameId", "") != main_frame_ ||
      params.value("disposition", "") != "currentTab" || locked_)
    return;
  if (current_content_loaded_) {
    loaded();
    return;
  }
  const std::string url = without_fragment(params.value("url", ""));
  const auto same = std::find_if(held_.begin(), held_.end(),
                                 [&url](const Held& held) { return held.url == url; });
  if (same != held_.end()) {
    // Copied first, since erasing destroys the element that the iterator points to.
    const Held held = *same;
    held_.erase(same);
    let_through(held.id, held.url);
  } else if (announced_.size() < kMostHeld) {
    // The same address announced twice is stored twice, as each entry lets just one request
    // through.
    announced_.push_back(url);
  }
}

void TabEvents::request_paused(const json& params) {
  const json id = params.at("requestId");
  const std::string url = params.at("request").value("url", "");
  const bool main_document =
      params.value("resourceType", "") == "Document" && params.value("frameId", "") == main_frame_;
  // Subframes, images and the like are not navigations of the main frame, and a redirect's next
  // hop continues a request already decided on.
  if (!main_document || params.contains("redirectedRequestId")) {
    let_through(id, url);
  } else if (locked_) {
    refuse(id);
  } else if (!own_request_seen_) {
    own_request_seen_ = true;
    let_through(id, url);
  } else if (const auto told = std::find(announced_.begin(), announced_.end(), url);
             told != announced_.end()) {
    // Used up, so that a later request for this address needs an announcement of its own.
    announced_.erase(told);
    let_through(id, url);
  } else if (held_.size() < kMostHeld) {
    held_.push_back({id, url});
  } else {
    refuse(id);
  }
}

void TabEvents::let_through(const json& id, const std::string& url) {
  // Each request that passes the navigation rules still has to pass the guard, redirect hops
  // included, since a public address may redirect to a local one.
  if (guard_.allows(url)) {
    pipe_.post("Fetch.continueRequest", {{"requestId", id}}, session_, deadline_);
  } else {
    pipe_.post("Fetch.failRequest", {{"requestId", id}, {"errorReason", "BlockedByClient"}},
               session_, deadline_);
  }
}

void TabEvents::refuse(const json& id) {
  pipe_.post("Fetch.failRequest", {{"requestId", id}, {"errorReason", "Aborted"}}, session_,
             deadline_);
}

void TabEvents::refuse_held() {
  for (const Held& held : held_) refuse(held.id);
  held_.clear();
}

}  // namespace varrowen
