#pragma once

#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/outcome.h"
#include "pdf/book.h"
#include "web/captured_page.h"

namespace varrowen {

// The book of a batch is named after its keyword with this suffix, by the titles' file-name
// rules: "{keyword}（合集）.pdf".
std::string batch_book_title(const std::string& keyword);

// Makes the batch's book of `articles` (in batch order) in the output folder and ends the pane
// with one line naming it; with `chapters`, also its EPUB "{keyword}（合集）.epub" of them, and
// one line more. Outcome::missed when one could not be made (the cause on standard error; no
// file is left) or there was nothing to put in it.
Outcome make_batch_book(CommandContext& ctx, const std::string& keyword,
                        const std::vector<BookArticle>& articles,
                        const std::vector<CapturedPage>* chapters = nullptr);

}  // namespace varrowen
