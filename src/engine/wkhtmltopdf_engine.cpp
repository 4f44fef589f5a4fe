#include "engine/wkhtmltopdf_engine.h"

#include "core/descriptor_io.h"
#include "core/temporary_items.h"
#include "engine/converter_style.h"
#include "engine/pdf_scripts.h"
#include "process/bounded_wait.h"
#include "process/child_ended.h"
#include "process/child_process.h"
#include "process/own_network.h"

namespace varrowen {

namespace fs = std::filesystem;

std::vector<std::string> converter_command(const fs::path& converter, const PdfSettings& pdf,
                                           const fs::path& style_sheet, const std::string& url,
                                           const fs::path& output, const std::string& after_load,
                                           std::chrono::milliseconds late_images) {
  // Not quiet: its error lines ("Error: Failed loading page ...") say why an attempt failed.
  std::vector<std::string> command = {converter.string(), "--load-media-error-handling", "ignore",
                                      "--page-size", pdf.page_size,
                                      // In CSS pixels: the converter prints 18 px at 10.4 pt.
                                      "--minimum-font-size", "18"};
  if (!style_sheet.empty()) {
    command.insert(command.end(), {"--user-style-sheet", style_sheet.string()});
  }
  if (late_images > std::chrono::milliseconds::zero()) {
    command.insert(command.end(), {"--run-script", late_images_run_script(late_images),
                                   "--window-status", kLateImagesDone});
  }
  if (pdf.clean) command.insert(command.end(), {"--run-script", std::string(kPdfCleanScript)});
  // Scripts run in the order given: the source line goes where the clean-up left the body.
  if (!after_load.empty()) command.insert(command.end(), {"--run-script", after_load});
  command.insert(command.end(), {url, output.string()});
  return command;
}

RenderOutcome WkhtmltopdfEngine::render(const std::string& url, MayBeLocal may_be_local,
                                        const fs::path& output, std::chrono::seconds time_limit,
                                        const std::string& after_load,
                                        CapturedPage* /*capture: not this engine's*/,
                                        PageMetadata* /*metadata: nor this*/) {
  if (output.empty()) return {false, "wkhtmltopdf makes no page but the PDF"};
  const ConverterStyleFile style(pdf_.style_sheet);  // outlives the child
  std::vector<std::string> command = converter_command(converter_, pdf_, style.path(), url, output,
                                                       after_load, late_images_budget(time_limit));
  if (door_ == nullptr) return run(command, time_limit, limits_);
  // Every request of the page, its frames and scripts goes through the door, loopback's too.
  // Its WebSockets and its printing system's connections do not heed the proxy: for a page
  // that is not local the converter can reach the door alone.
  command.insert(command.begin() + 1, {"--proxy", door_->proxy_address()});
  const DoorAttempt attempt(door_, url, may_be_local);
  RenderOutcome outcome = run(
      command, time_limit, limits_, [&attempt] { return attempt.bound_reached(); },
      attempt.page_is_local() ? nullptr : door_);
  // A page cut off at a bound may still print what it had, between two checks.
  if (auto cause = attempt.bound_reached()) outcome = {false, std::move(*cause)};
  return outcome;
}

RenderOutcome WkhtmltopdfEngine::run(const std::vector<std::string>& command,
                                     std::chrono::seconds time_limit, const ResourceLimits& limits,
                                     const OtherBound& bound_reached, Door* held_to) {
  SpawnOptions options;
  options.capture_stderr = true;
  TemporaryItem resolver_file;  // outlives the child
  if (held_to != nullptr) {
    options.tcp_port_only = held_to->port();
    // It looks every name up itself before it asks its proxy: its network has a name server.
    if (!own_network_with_names_refused()) {
      resolver_file = temporary_items().make_file("varrowen-resolv-XXXXXX.conf", [](int fd) {
        return !write_all(fd, kOwnNetworkResolverText, Deadline::max());
      });
      options.own_network = OwnNetwork{held_to->port(), resolver_file.path()};
    }
  }
  auto child = ChildProcess::spawn(command, options);
  OwnNetworkEnds own = child.take_own_network();
  const DoorEntrance entrance =
      own.listener ? held_to->admit(std::move(own.listener), std::move(own.names)) : DoorEntrance();
  // Memory and processor time are watched besides the time (bounded_wait.h).
  const BoundedWait waited =
      wait_within_bounds(child, "wkhtmltopdf", time_limit, limits, bound_reached);
  if (!waited.status) return {false, waited.bound};
  const auto& status = waited.status;
  // The exit status alone says little: it reports failure for pages that rendered fine, and
  // success for files it never wrote or wrote only in part (a full disk).
  const std::string ended = how_child_ended(*status, child.stderr_tail());
  if (*status < 0) return {false, "wkhtmltopdf was " + ended};
  return {true, ended};
}

}  // namespace varrowen
