/*
 * Words a byte count in the largest unit that divides it exactly.
 */
#include "core/byte_count.h"

namespace varrowen {

std::string describe_bytes(std::uintmax_t bytes) {
  constexpr std::uintmax_t kMiB = std::uintmax_t{1} << 20;
  constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
  // Zero divides evenly by everything; the test keeps it "0 bytes".
  if (bytes != 0 && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace varrowen
