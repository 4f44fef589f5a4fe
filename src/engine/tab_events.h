#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devtools_pipe.h"
#include "web/local_network.h"

namespace varrowen {

// What a tab's events are answered with while its page is printed, at once and without waiting
// on the pipe: a request held by the Fetch domain is let through or refused, a dialog is
// accepted (as wkhtmltopdf answers them).
//
// A navigation that the page starts itself (a script setting its location or reloading it, a
// refresh) is followed when it starts before the document's DOMContentLoaded, as a redirect,
// and refused once the document has reached it: the document that loaded is the one printed.
// The browser tells that the page asked to navigate (Page.frameRequestedNavigation), and the
// renderer how far the document has got; the navigation's request can reach this hook before
// the first of these. So such a request is held until the browser has told of it.
class TabEvents {
 public:
  // `main_frame`: the tab's main frame (its target's id).
  TabEvents(DevToolsPipe& pipe, std::string session, std::string main_frame,
            LocalNetworkGuard& guard, DevToolsPipe::Clock::time_point deadline);

  // The document of the main frame is there: from now on it is the one printed, and any
  // navigation of the main frame is refused before its request leaves. Aborted, it leaves the
  // loaded document in place.
  void loaded();
  // The print's own navigation brings `loader` into the main frame: that document, or the one
  // a redirect brings in its place, is printed once its load event is seen. The load is taken
  // as it passes here, so that a navigation whose request comes in the same read is refused.
  void printing(std::string loader);

  // The loader of the main frame's document since the print's own navigation committed: the
  // one `navigated` brought, or the one a redirect before its DOMContentLoaded brought.
  std::string document(const std::string& navigated) const;

  // Takes the events it answers.
  bool take(const nlohmann::json& event);

 private:
  struct Held {
    nlohmann::json id;
    std::string url;
  };
  void committed(const nlohmann::json& params);
  void lifecycle(const nlohmann::json& params);
  void navigation_requested(const nlohmann::json& params);
  void request_paused(const nlohmann::json& params);
  void let_through(const nlohmann::json& id, const std::string& url);
  void refuse(const nlohmann::json& id);
  void refuse_held();

  // More requests than this held at once are refused: each navigation a page starts replaces
  // the one before.
  static constexpr std::size_t kMostHeld = 16;

  DevToolsPipe& pipe_;
  const std::string session_;
  const std::string main_frame_;
  LocalNetworkGuard& guard_;
  const DevToolsPipe::Clock::time_point deadline_;
  bool locked_ = false;                  // the printed document is there: the main frame stays
  std::string printed_loader_;           // empty until the navigation's answer names it
  bool own_request_seen_ = false;        // the first document request is the print's own navigation
  std::string current_loader_;           // the main frame's document, from its commit on
  bool current_content_loaded_ = false;  // it has passed DOMContentLoaded
  std::vector<Held> held_;               // page-started navigations the browser has not told of
  std::deque<std::string> announced_;    // ones it told of, followed, whose request has not come
};

}  // namespace varrowen
