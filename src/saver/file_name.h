#pragma once

#include <string>

namespace varrowen {

// The PDF's file name for a title: one plain, visible name inside the output folder, ".pdf"
// appended. Only the name is changed this way; the pane and the failure list keep the title.
// - Path separators ("/" and "\") become "_".
// - Control characters (C0, DEL, C1: line breaks and tabs among them) count as white space;
//   every run of white space (Unicode's, the full-width space included) becomes one space, and
//   white space at either end is dropped.
// - Bidirectional embedding, override and isolate controls (U+202A-U+202E, U+2066-U+2069) are
//   dropped: invisible, they would show the rest of the name in another order.
// - Bytes that are not UTF-8 become U+FFFD.
// - A leading "." (a hidden file) becomes "．" (U+FF0E, the full-width full stop).
// - A title with nothing left gives "_".
// A name too long for the file system is shortened to fit 255 bytes with ".pdf", at a character
// boundary and never inside an emoji's bracketed name (such a name is dropped whole).
std::string pdf_file_name(const std::string& title);

}  // namespace varrowen
