#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "web/captured_page.h"
#include "web/local_network.h"

namespace varrowen {

// How an engine's rendering of one page went, before the file it wrote is judged.
struct RenderOutcome {
  // The engine finished its work on its own within the bound; whether it left a whole PDF is
  // then judged from the file alone. False when it failed, ran past the bound or was killed.
  bool finished = false;
  // Why not, in a few words that never hold the address; for a finished run, how it ended
  // ("exit status 1"), told should the file turn out to be no whole PDF.
  std::string detail;
};

// What turns a web page into a PDF file: wkhtmltopdf's command line, or a Chromium session.
// The attempt around it (temporary name, judge, sync, rename) is the saver's, the same for all.
class PageEngine {
 public:
  virtual ~PageEngine() = default;

  // Renders the page at `url` (an absolute http or https address; whether it may be a local
  // page, with all that local pages may reach, says `may_be_local`) into the new file `output`
  // within `time_limit`, or says why not; `after_load` (a script, none when empty) runs in the
  // page after the engine's own style and clean-up. By the time this returns, nothing the
  // engine runs writes into `output` any more. `capture`, when given, is filled with the page
  // as it stood after the clean-up, from the same load (capture_page), where the engine can
  // (Chromium); wkhtmltopdf leaves it as it was. With `output` empty nothing is printed: the
  // page is loaded for `capture` alone, and `after_load` is not run (it is the PDF's); an
  // engine that cannot capture fails such an attempt. `metadata`, when given, is filled with
  // what the page says of its author, date and site, where the engine can read it (Chromium).
  virtual RenderOutcome render(const std::string& url, MayBeLocal may_be_local,
                               const std::filesystem::path& output, std::chrono::seconds time_limit,
                               const std::string& after_load, CapturedPage* capture,
                               PageMetadata* metadata) = 0;
};

}  // namespace varrowen
