#pragma once

#include <libxml/tree.h>

namespace varrowen {

// Makes every formula under `root` that KaTeX or MathJax rendered into its TeX source, as
// MathJax 2 keeps it: <script type="math/tex"> (inline) or <script type="math/tex;
// mode=display">. The TeX is taken from KaTeX's annotation, MathJax 2's script and the
// annotation MathJax 3 leaves in its MathML; a formula that left MathML without TeX keeps the
// MathML (<math>) alone. The drawn copies beside them (KaTeX's HTML, MathJax's previews and
// output) are left out.
void normalise_math(xmlDoc* doc, xmlNode* root);

}  // namespace varrowen
