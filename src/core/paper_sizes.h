#pragma once

#include <optional>
#include <string_view>

namespace varrowen {

// A paper size the engines know, in wkhtmltopdf's spelling and as it lays it out.
struct PaperSize {
  std::string_view name;
  double width_mm, height_mm;
};

// The paper named `name` (in any case), or nothing for a name neither engine knows.
std::optional<PaperSize> find_paper(std::string_view name);

}  // namespace varrowen
