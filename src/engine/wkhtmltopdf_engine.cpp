#include "engine/wkhtmltopdf_engine.h"

#include "engine/converter_style.h"
#include "engine/pdf_scripts.h"
#include "process/bounded_wait.h"
#include "process/child_ended.h"
#include "process/child_process.h"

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

RenderOutcome WkhtmltopdfEngine::render(const std::string& url, const fs::path& output,
                                        std::chrono::seconds time_limit,
                                        const std::string& after_load,
                                        CapturedPage* /*capture: not this engine's*/,
                                        PageMetadata* /*metadata: nor this*/) {
  if (output.empty()) return {false, "wkhtmltopdf makes no page but the PDF"};
  const ConverterStyleFile style(pdf_.style_sheet);  // outlives the child
  std::vector<std::string> command = converter_command(converter_, pdf_, style.path(), url, output,
                                                       after_load, late_images_budget(time_limit));
  if (door_ == nullptr) return run(command, time_limit, limits_);
  // Every request of the page, its frames and scripts goes through the door, loopback's too.
  // Its WebSockets do not heed the proxy: for a page that is not local, where the kernel can,
  // the converter may connect to the door's port alone.
  command.insert(command.begin() + 1, {"--proxy", door_->proxy_address()});
  const DoorAttempt attempt(door_, url);
  RenderOutcome outcome = run(
      command, time_limit, limits_, [&attempt] { return attempt.bound_reached(); },
      attempt.page_is_local() ? std::uint16_t{0} : door_->port());
  // A page cut off at a bound may still print what it had, between two checks.
  if (auto cause = attempt.bound_reached()) outcome = {false, std::move(*cause)};
  return outcome;
}

RenderOutcome WkhtmltopdfEngine::run(const std::vector<std::string>& command,
                                     std::chrono::seconds time_limit, const ResourceLimits& limits,
                                     const OtherBound& bound_reached, std::uint16_t tcp_port_only) {
  SpawnOptions options;
  options.capture_stderr = true;
  options.tcp_port_only = tcp_port_only;
  auto child = ChildProcess::spawn(command, options);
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
