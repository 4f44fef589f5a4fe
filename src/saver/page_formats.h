#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/page_engines.h"
#include "web/captured_page.h"

namespace varrowen {

// Writes the formats beside the PDF that `settings.formats` ask for a page (Markdown as
// `<stem>.md` with `<stem>.assets/`, one-file HTML as `<stem>.html`) from `page`, under the
// engines' bounds, each whole or absent. Nothing when every one was written; otherwise why
// not (the first that failed; those written before it stay). Each note about images left as
// web addresses is one line on standard error.
std::optional<std::string> write_page_formats(const CapturedPage& page, const EngineSetup& settings,
                                              const std::filesystem::path& output_dir,
                                              const std::string& stem);

// Whether `settings.formats` ask for a format made from the captured page of each attempt (the
// EPUB book too, made of the pages of a batch).
bool wants_captured_page(const EngineSetup& settings);

}  // namespace varrowen
