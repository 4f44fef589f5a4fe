#include "engine/page_frames.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/scope_exit.h"
#include "engine/evaluated_value.h"

namespace varrowen {

using json = nlohmann::json;

bool frames_on_demand(const std::filesystem::path& executable) {
  return executable.filename() == "chromium-headless-shell";
}

// The note is a property the page cannot enumerate; a page that sets it only decides whether
// it gets its frame.
const char* const kFrameAskedScript =
    "(function () {"
    "  var asked = false;"
    "  function noting(object, name) {"
    "    var original = object && object[name];"
    "    if (typeof original !== 'function') return;"
    "    object[name] = function () {"
    "      asked = true;"
    "      return original.apply(this, arguments);"
    "    };"
    "  }"
    "  noting(window, 'requestAnimationFrame');"
    "  noting(window, 'webkitRequestAnimationFrame');"
    "  if (window.IntersectionObserver) noting(IntersectionObserver.prototype, 'observe');"
    "  if (window.ResizeObserver) noting(ResizeObserver.prototype, 'observe');"
    "  Object.defineProperty(window, '__varrowenFrameAsked', {"
    "    get: function () { return asked; }, configurable: true"
    "  });"
    "})();";

namespace {

// How long the frame is waited for: a renderer kept busy by the page's scripts makes none.
constexpr auto kFrameWait = std::chrono::seconds(2);

// Settles once a frame has run the page's animation frame callbacks, and the tasks the frame
// left (its observers' callbacks) have run too. A frame may be made without the page's part
// in it, when the renderer is behind: one alone does not tell.
constexpr const char* kAfterAFrame =
    "new Promise(function (done) {"
    "  requestAnimationFrame(function () { setTimeout(done, 0); });"
    "})";

// The page may have put a getter of its own in place of ours: its answer is not waited for
// beyond the frame's own bound.
bool frame_asked(DevToolsPipe& pipe, const std::string& session,
                 DevToolsPipe::Clock::time_point until) {
  const std::optional<json> answer = pipe.call_until(
      "Runtime.evaluate",
      {{"expression", "window.__varrowenFrameAsked === true"}, {"returnByValue", true}}, session,
      until);
  return answer && evaluated_true(*answer);
}

}  // namespace

void give_frame_if_asked(DevToolsPipe& pipe, const std::string& session,
                         DevToolsPipe::Clock::time_point deadline) {
  // An answer that comes too late is dropped when it comes.
  const auto until = std::min(deadline, DevToolsPipe::Clock::now() + kFrameWait);
  try {
    if (!frame_asked(pipe, session, until)) return;
    pipe.give_frames(session);
    const ScopeExit no_frames([&pipe]() noexcept { pipe.give_frames({}); });
    pipe.call_until("Runtime.evaluate",
                    {{"expression", kAfterAFrame}, {"awaitPromise", true}, {"returnByValue", true}},
                    session, until);
  } catch (const DevToolsRefused&) {
    // The page is printed as it stands.
  }
}

void end_animations(DevToolsPipe& pipe, const std::string& session,
                    DevToolsPipe::Clock::time_point deadline) {
  // finish() refuses an animation without an end.
  pipe.call("Runtime.evaluate",
            {{"expression",
              "(function () {"
              "  if (!document.getAnimations) return;"
              "  var all = document.getAnimations();"
              "  for (var i = 0; i < all.length; ++i) {"
              "    try { all[i].finish(); } catch (e) {}"
              "  }"
              "})()"}},
            session, deadline);
}

}  // namespace varrowen
