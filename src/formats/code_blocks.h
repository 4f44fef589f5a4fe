#pragma once

#include <libxml/tree.h>

namespace varrowen {

// Makes every code block under `root` one <pre><code class="language-x">: the code's text as
// the page shows it (tabs, blank lines and indentation kept), without the line-number gutters
// that highlighters put beside it (a table with a number column, a list of numbers beside the
// code, a counter column), its lines one by one where a highlighter made a list item of each,
// and its language where a "language-x" or "lang-x" class names one. The pre's first child is
// a line break, which a browser and a converter both drop, so that the code may start with a
// blank line of its own.
void normalise_code_blocks(xmlDoc* doc, xmlNode* root);

}  // namespace varrowen
