#include "support/epubcheck.h"

namespace varrowen {

std::string epubcheck_command(const std::filesystem::path& epub,
                              const std::filesystem::path& report) {
  // Through java: Debian's epubcheck is a jar that the kernel runs by itself only where
  // binfmt_misc is set up, which containers often lack.
  return "LANG=C.UTF-8 LC_ALL=C.UTF-8 java -jar \"$(readlink -f \"$(command -v epubcheck)\")\" '" +
         epub.string() + "' > '" + report.string() + "' 2>&1";
}

}  // namespace varrowen
