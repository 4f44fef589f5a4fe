#pragma once

#include <string>

#include "core/output_formats.h"
#include "pdf/saved_sources.h"

namespace varrowen {

// Whether the formats asked for beside the PDF already hold `url` next to `saved`, the PDF
// that records it: `<stem>.md` whose front matter's source is that address, `<stem>.html`
// whose source is. A batch skips a page only then.
bool other_formats_saved(const SavedSource& saved, const std::string& url,
                         const OutputFormats& formats);

}  // namespace varrowen
