#pragma once

namespace varrowen {

// Whether the open file `fd` holds a whole PDF: "%PDF-" at its start, and at its end the
// trailer's "startxref", the offset of the cross-reference section, and "%%EOF", white space
// allowed after it; the cross-reference section must start at that offset. A converter cut short,
// by a full disk or a kill, leaves a file that starts right but lacks that end.
bool is_whole_pdf(int fd);

}  // namespace varrowen
