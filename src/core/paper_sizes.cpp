/*
 * Looks up a paper size by name in a fixed table, ignoring letter case. The result is a copy of
 * the row, so callers get the table's spelling along with the measures: "a4" gives "A4", 210 by
 * 297 mm.
 */
#include "core/paper_sizes.h"

#include <array>
#include <string>

#include "core/ascii.h"

namespace varrowen {

namespace {

// Width comes before height, and the order matters: Ledger and Tabloid are the same sheet turned.
// The array's length follows from its rows, and names must differ by more than case, since the
// first match wins.
constexpr std::array kPapers = {
    PaperSize{"A0", 841, 1189},
    PaperSize{"A1", 594, 841},
    PaperSize{"A2", 420, 594},
    PaperSize{"A3", 297, 420},
    PaperSize{"A4", 210, 297},
    PaperSize{"A5", 148, 210},
    PaperSize{"A6", 105, 148},
    PaperSize{"A7", 74, 105},
    PaperSize{"A8", 52, 74},
    PaperSize{"A9", 37, 52},
    PaperSize{"B0", 1000, 1414},
    PaperSize{"B1", 707, 1000},
    PaperSize{"B2", 500, 707},
    PaperSize{"B3", 353, 500},
    PaperSize{"B4", 250, 353},
    PaperSize{"B5", 176, 250},
    PaperSize{"B6", 125, 176},
    PaperSize{"B7", 88, 125},
    PaperSize{"B8", 62, 88},
    PaperSize{"B9", 44, 62},
    PaperSize{"B10", 31, 44},
    PaperSize{"C5E", 163, 229},
    PaperSize{"Comm10E", 105, 241},
    PaperSize{"DLE", 110, 220},
    PaperSize{"Executive", 190.5, 254},
    PaperSize{"Folio", 210, 330},
    PaperSize{"Ledger", 431.8, 279.4},
    PaperSize{"Legal", 215.9, 355.6},
    PaperSize{"Letter", 215.9, 279.4},
    PaperSize{"Tabloid", 279.4, 431.8},
};

}  // namespace

std::optional<PaperSize> find_paper(std::string_view name) {
  const std::string wanted = ascii_lower(name);
  for (const PaperSize& paper : kPapers)
    if (wanted == ascii_lower(paper.name)) return paper;
  return std::nullopt;
}

}  // namespace varrowen
