#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "door/door.h"
#include "engine/late_images.h"
#include "engine/page_engine.h"
#include "process/bounded_wait.h"
#include "process/resource_watch.h"

namespace varrowen {

// wkhtmltopdf's command line for rendering `url` into `output`: media (a page's images and
// style sheets) that fail are tolerated, a page that fails to load itself is not. The page is
// laid out as `pdf` says, with `style_sheet` as its user style sheet (none when empty), and
// `after_load` (e.g. source_line_script()) run after the clean-up script (none when empty).
// Before them, the images the page loads late are brought in within `late_images` (none when
// zero), and the page is printed once that step has ended.
std::vector<std::string> converter_command(
    const std::filesystem::path& converter, const PdfSettings& pdf,
    const std::filesystem::path& style_sheet, const std::string& url,
    const std::filesystem::path& output, const std::string& after_load = {},
    std::chrono::milliseconds late_images = kLateImagesBound);

// wkhtmltopdf, run once per page: the built-in style and the user's in a private file for the
// run, the clean-up script as its run script.
class WkhtmltopdfEngine : public PageEngine {
 public:
  // `door`: the way to the network, none (nullptr) for the network itself.
  WkhtmltopdfEngine(std::filesystem::path converter, PdfSettings pdf, ResourceLimits limits,
                    Door* door = nullptr)
      : converter_(std::move(converter)), pdf_(std::move(pdf)), limits_(limits), door_(door) {}

  RenderOutcome render(const std::string& url, MayBeLocal may_be_local,
                       const std::filesystem::path& output, std::chrono::seconds time_limit,
                       const std::string& after_load, CapturedPage* capture,
                       PageMetadata* metadata) override;

  // Runs `command` as this engine runs its own: killed with everything it started past
  // `time_limit`, past `limits` or once `bound_reached` names a cause. With `held_to`, it can
  // reach that door alone: in a network of its own where the system gives one (its names
  // answered there by the door), and held to TCP connections to the door's port where the
  // kernel has such rules.
  static RenderOutcome run(const std::vector<std::string>& command, std::chrono::seconds time_limit,
                           const ResourceLimits& limits, const OtherBound& bound_reached = {},
                           Door* held_to = nullptr);

 private:
  std::filesystem::path converter_;
  PdfSettings pdf_;
  ResourceLimits limits_;
  Door* door_;
};

}  // namespace varrowen
