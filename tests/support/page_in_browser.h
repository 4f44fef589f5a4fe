#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/browser_profile.h"
#include "engine/devtools_pipe.h"
#include "process/child_process.h"

namespace varrowen {

// A page opened in one headless Chromium tab over the DevTools pipe, as a user would open it:
// its own content security policy holds (unlike the engine's tab, which bypasses it), and the
// test types into it and reads it back with scripts. Every step waits at most until its
// deadline; the browser is killed when this goes away.
class PageInBrowser {
 public:
  using Clock = DevToolsPipe::Clock;

  // Starts `executable` and opens `url` in a tab, waiting for its load event.
  PageInBrowser(const std::filesystem::path& executable, const std::string& url,
                Clock::time_point deadline);

  // The value of `expression` (a promise's, once it settles), as JSON. Throws
  // std::runtime_error when it throws.
  nlohmann::json evaluate(const std::string& expression, Clock::time_point deadline);
  // Types `text` into the focused element, as an input method commits it.
  void type(const std::string& text, Clock::time_point deadline);
  // A PNG of the page as it shows now, `width` CSS pixels wide.
  std::string screenshot_png(int width, int height, Clock::time_point deadline);
  // The console's messages and the errors the page met so far (a refused script among them).
  const std::string& console() const { return console_; }

 private:
  BrowserProfile profile_;
  ChildProcess process_;
  DevToolsPipe pipe_;
  std::string session_;
  std::string console_;
};

}  // namespace varrowen
