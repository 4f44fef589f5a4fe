#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "formats/article_document.h"
#include "formats/pandoc.h"
#include "formats/written.h"
#include "web/captured_page.h"

namespace varrowen {

// Writes an EPUB 3 book of `chapters`, in their order, to `file_name` in `output_dir`: `title`
// as the book's title, a table of contents, each chapter headed by its page's title with the
// source line under it, and the images kept as files inside the book (one file for an image
// that several chapters show; one that was not received becomes a link to its address, as a
// book may refer to nothing outside it). Formulas as MathML. Made by pandoc under its bounds;
// whole or absent, and a failure leaves an earlier book as it was. The image note names each
// chapter that left images as web addresses.
FormatWritten write_epub(const std::vector<CapturedPage>& chapters, const std::string& title,
                         const std::filesystem::path& output_dir, const std::string& file_name,
                         const Pandoc& pandoc, const ImageBounds& bounds = {});

}  // namespace varrowen
