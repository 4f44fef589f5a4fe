#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "engine/devtools_pipe.h"

namespace varrowen {

// The step run in a page before its clean-up and print (late_images.js), under both engines:
// it scrolls through the page a screen at a time so that lazy-loading scripts fire, puts an
// image's own address (data-src, data-original, data-lazy-src, data-actualsrc, their srcset
// forms) in place of a placeholder still shown, waits until every image has loaded or failed,
// and scrolls back to the top. A function of (budget in ms, done callback).
extern const std::string_view kLateImagesScript;

// The longest the step waits, whatever the page: a page whose images never arrive is printed
// without them after this long.
inline constexpr std::chrono::milliseconds kLateImagesBound{10'000};
// The step's bound for an attempt with `left` still to go: a share of it (the page must still
// be printed in time), and never more than kLateImagesBound.
std::chrono::milliseconds late_images_budget(std::chrono::nanoseconds left);

// wkhtmltopdf: the step as a run script. Once it has ended it sets window.status to
// kLateImagesDone, and keeps it so: the converter, run with --window-status kLateImagesDone,
// prints only then.
inline constexpr const char* kLateImagesDone = "varrowen-late-images-done";
std::string late_images_run_script(std::chrono::milliseconds budget);

// Chromium: runs the step in the page of the tab attached as `session` and waits until it ends
// by itself, within the step's budget of what is left until `deadline`. A page that refuses it
// (its document went away meanwhile) is printed as it is. Throws DevToolsBroken as the pipe's
// call does.
void load_late_images(DevToolsPipe& pipe, const std::string& session,
                      DevToolsPipe::Clock::time_point deadline);

}  // namespace varrowen
