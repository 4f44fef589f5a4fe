/*
 * Rewrites rendered formulas in a libxml2 tree, in place, one renderer after another. Each pass
 * collects its nodes first and then hands them to replace_formula(), which prefers a TeX
 * annotation, falls back to MathML and leaves a formula with neither unchanged. The order matters:
 * KaTeX's display wrappers go before the inline formulas they contain, and MathJax 2's output goes
 * before its scripts are rewritten. Scripts made by the early passes meet the script pass again
 * and come out the same.
 */
#include "formats/page_math.h"

#include <string>
#include <string_view>

#include "core/ascii.h"
#include "formats/html_node.h"

namespace varrowen {

namespace hn = html_node;

namespace {

xmlNode* tex_annotation(xmlNode* formula) {
  const auto found = hn::elements(formula, [](const xmlNode* node) {
    return hn::is_element(node, "annotation") &&
           ascii_lower(hn::attribute(node, "encoding")) == "application/x-tex";
  });
  return found.empty() ? nullptr : found.front();
}

xmlNode* mathml(xmlNode* formula) {
  const auto found =
      hn::elements(formula, [](const xmlNode* node) { return hn::is_element(node, "math"); });
  return found.empty() ? nullptr : found.front();
}

xmlNode* tex_script(xmlDoc* doc, std::string tex, bool display) {
  tex = std::string(trim(tex));
  // The script's text ends at the first "</": TeX never needs one.
  for (std::size_t at = 0; (at = tex.find("</", at)) != std::string::npos; at += 3) {
    // For example, "a</b" becomes "a< /b"; the step of 3 then resumes just after the inserted "<
    // /".
    tex.replace(at, 2, "< /");
  }
  xmlNode* script = hn::new_element(doc, "script");
  hn::set_attribute(script, "type", display ? "math/tex; mode=display" : "math/tex");
  xmlAddChild(script, hn::new_text(doc, tex));
  return script;
}

// Puts the formula's TeX, or else its MathML, in place of the whole of `formula`.
void replace_formula(xmlDoc* doc, xmlNode* formula, bool display) {
  if (xmlNode* annotation = tex_annotation(formula)) {
    hn::replace(formula, tex_script(doc, hn::text(annotation), display));
  } else if (xmlNode* math = mathml(formula)) {
    // The MathML lies inside the formula it is to replace, so it is detached first.
    xmlUnlinkNode(math);
    if (display) hn::set_attribute(math, "display", "block");
    hn::replace(formula, math);
  }
}

// Compares whole class words, so a class that merely begins with "MathJax" does not count.
bool is_mathjax2_output(const xmlNode* node) {
  for (const auto& word : hn::classes(node)) {
    if (word == "MathJax_Preview" || word == "MathJax" || word == "MathJax_Display" ||
        word == "MathJax_SVG" || word == "MathJax_SVG_Display" || word == "MathJax_CHTML" ||
        word == "MathJax_MathML" || word == "MathJax_PHTML")
      return true;
  }
  return false;
}

}  // namespace

void normalise_math(xmlDoc* doc, xmlNode* root) {
  // KaTeX: a display formula is .katex-display around .katex.
  for (xmlNode* formula : hn::outermost(
           hn::elements(root,
                        [](const xmlNode* node) { return hn::has_class(node, "katex-display"); }),
           root)) {
    replace_formula(doc, formula, true);
  }
  for (xmlNode* formula : hn::outermost(
           hn::elements(root, [](const xmlNode* node) { return hn::has_class(node, "katex"); }),
           root)) {
    replace_formula(doc, formula, false);
  }
  // MathJax 3: <mjx-container display="true"> holds the drawing and the assistive MathML.
  for (xmlNode* formula : hn::outermost(
           hn::elements(root,
                        [](const xmlNode* node) { return hn::is_element(node, "mjx-container"); }),
           root)) {
    replace_formula(doc, formula, hn::attribute(formula, "display") == "true");
  }
  // MathJax 2 keeps the TeX in a script after its output.
  for (xmlNode* output : hn::outermost(hn::elements(root, is_mathjax2_output), root)) {
    // Nothing is put in its place, since the script holds the TeX. Only outermost nodes are taken
    // because these classes can nest, and an inner one would already be gone with its outer one.
    hn::remove(output);
  }
  for (xmlNode* script :
       hn::elements(root, [](const xmlNode* node) { return hn::is_element(node, "script"); })) {
    const std::string type = ascii_lower(hn::attribute(script, "type"));
    // A prefix test, since the type may carry a mode: "Math/TeX; Mode=Display" is lowercased,
    // matches and stays a display formula.
    if (type.starts_with("math/tex")) {
      hn::replace(script, tex_script(doc, hn::text(script),
                                     type.find("mode=display") != std::string::npos));
    }
  }
  // MathML that some other renderer left with its TeX.
  for (xmlNode* math :
       hn::elements(root, [](const xmlNode* node) { return hn::is_element(node, "math"); })) {
    // Without an annotation the MathML stays as it is. The check also means replace_formula()
    // takes its TeX branch here, and never tries to replace a math element with itself.
    if (tex_annotation(math)) {
      replace_formula(doc, math, hn::attribute(math, "display") == "block");
    }
  }
}

}  // namespace varrowen
