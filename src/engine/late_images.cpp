#include "engine/late_images.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace varrowen {

using namespace std::chrono_literals;

namespace {

// The step called with its budget and `done`, whatever it throws at once.
std::string called_with(std::chrono::milliseconds budget, const std::string& done) {
  return "try {\n(" + std::string(kLateImagesScript) + "\n)(" + std::to_string(budget.count()) +
         ", " + done + ");\n} catch (e) {\n  " + done + "();\n}\n";
}

}  // namespace

std::chrono::milliseconds late_images_budget(std::chrono::nanoseconds left) {
  return std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(left / 3), 0ms,
                    kLateImagesBound);
}

std::string late_images_run_script(std::chrono::milliseconds budget) {
  // The converter follows a page that reloads itself or goes elsewhere, and runs this again in
  // each new document: the step is taken in the first only, or a page that reloads while the
  // step waits would be reloaded again and again. The page may set the status itself too: ours
  // is put back until the converter has seen it.
  return std::string("(function () {\n") + "  var token = '" + kLateImagesDone + "';\n" +
         "  var told = false;\n"
         "  function done() {\n"
         "    if (told) return;\n"
         "    told = true;\n"
         "    window.status = token;\n"
         "    setInterval(function () { if (window.status !== token) window.status = token; }, "
         "20);\n"
         "  }\n"
         "  var again = false;\n"
         "  try {\n"
         "    again = sessionStorage.getItem(token) === 'taken';\n"
         "    sessionStorage.setItem(token, 'taken');\n"
         "  } catch (e) {}\n"
         "  if (again) return done();\n" +
         called_with(budget, "done") + "})();\n";
}

void load_late_images(DevToolsPipe& pipe, const std::string& session,
                      DevToolsPipe::Clock::time_point deadline) {
  const auto budget = late_images_budget(deadline - DevToolsPipe::Clock::now());
  if (budget <= 0ms) return;
  const std::string expression =
      "new Promise(function (resolve) {\n" + called_with(budget, "resolve") + "})";
  try {
    pipe.call("Runtime.evaluate",
              {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
              session, deadline);
  } catch (const DevToolsRefused&) {
    // The images are a help to the print, not a condition of it.
  }
}

}  // namespace varrowen
