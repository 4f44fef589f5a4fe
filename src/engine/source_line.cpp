#include "engine/source_line.h"

#include <nlohmann/json.hpp>

#include "core/source_note.h"

namespace varrowen {

std::string source_line_script(const std::string& address, const std::string& date) {
  // ensure_ascii escapes U+2028 and U+2029 too, which end a line inside a script's string
  // literal in engines that predate ES2019; a byte that is not UTF-8 becomes U+FFFD.
  const std::string literal = nlohmann::json(source_note(address, date))
                                  .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  // ES5 only: the converter's old engine knows nothing newer.
  return "(function (text) {\n"
         "  var doc = document;\n"
         "  if (!doc.body) return;\n"
         "  var cleaned = (' ' + doc.documentElement.className + ' ')"
         ".indexOf(' varrowen-article ') >= 0;\n"
         "  var body = cleaned ? doc.getElementById('article_content')\n"
         "                     : doc.getElementById('varrowen-reader');\n"
         "  var line = doc.createElement('p');\n"
         "  line.setAttribute('style', '" +
         std::string(kSourceNoteStyle) +
         "');\n"
         "  line.appendChild(doc.createTextNode(text));\n"
         "  (body || doc.body).appendChild(line);\n"
         "})(" +
         literal + ");\n";
}

}  // namespace varrowen
