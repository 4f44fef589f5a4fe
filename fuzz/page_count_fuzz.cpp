// The page count: an accepted text gives a canonical non-negative decimal, and counting up
// from it keeps the order and the form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/decimal.h"

namespace varrowen {

namespace {
bool is_canonical_decimal(const std::string& n) {
  if (n.empty() || (n.size() > 1 && n.front() == '0')) return false;
  for (const char c : n)
    if (c < '0' || c > '9') return false;
  return true;
}
}  // namespace

}  // namespace varrowen

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> pages = parse_decimal_digits(text);
  if (!pages) return 0;
  FUZZ_CHECK(!text.empty());
  FUZZ_CHECK(is_canonical_decimal(*pages));
  FUZZ_CHECK(pages->size() <= text.size());
  const std::string next = increment_decimal(*pages);
  FUZZ_CHECK(is_canonical_decimal(next));
  FUZZ_CHECK(decimal_less(*pages, next));
  FUZZ_CHECK(!decimal_less(next, *pages));
  FUZZ_CHECK(!decimal_less(*pages, *pages));
  return 0;
}
