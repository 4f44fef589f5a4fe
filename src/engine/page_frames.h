#pragma once

#include <filesystem>
#include <string>

#include "engine/devtools_pipe.h"

namespace varrowen {

// Whether the browser at `executable` is the headless shell, which draws a tab created so only
// when asked (HeadlessExperimental.beginFrame). A print needs no frame, and the screen's
// layout, paint, raster and compositing of every frame were a quarter of a page's processor
// time, for nothing. Such a tab is given one frame once it is there when its page asked for
// one, and frames while its late images are brought in.
bool frames_on_demand(const std::filesystem::path& executable);

// Run in every document before the page's own scripts: it notes whether the page asked for an
// animation frame or set an observer (intersection, resize), whose callbacks run only as a
// frame is made.
extern const char* const kFrameAskedScript;

// Gives the page of the tab attached as `session` the frame it asked for (kFrameAskedScript):
// frames until one has run its callbacks, so that what they draw is there to print; nothing
// when it asked none. A renderer too busy to make one within a bound of its own is left.
void give_frame_if_asked(DevToolsPipe& pipe, const std::string& session,
                         DevToolsPipe::Clock::time_point deadline);

// Ends each of the page's animations and transitions that has an end, as a screen would have
// shown them by and by: a page that fades or slides its text in is printed with the text at
// rest, not at the animation's start. One that runs for ever stays where it is.
void end_animations(DevToolsPipe& pipe, const std::string& session,
                    DevToolsPipe::Clock::time_point deadline);

}  // namespace varrowen
