#pragma once

#include <filesystem>
#include <string>

#include "commands/app_state.h"
#include "commands/outcome.h"
#include "web/captured_page.h"

namespace varrowen {

// How many times a page is tried before it is given up (the help says so too).
inline constexpr int kPageAttempts = 3;

// Saves one page as "<title>.pdf" in the output folder, up to kPageAttempts converter
// attempts; a page given up goes to the failure list. Reports through the pane and the echo.
// Outcome::done when the page was saved, Outcome::missed otherwise.
// A saved page's file and title are put in `saved` when it is given. `may_be_local`: whether the
// page may be a local one, with what local pages may reach: one the user typed may, one a search
// answer gave is as local as its service (FoundPage).
struct SavedPage {
  std::filesystem::path file;
  std::string title;
  CapturedPage captured;  // when formats beyond the PDF are asked for
};
Outcome down(CommandContext& ctx, const std::string& url, MayBeLocal may_be_local,
             SavedPage* saved = nullptr);

}  // namespace varrowen
