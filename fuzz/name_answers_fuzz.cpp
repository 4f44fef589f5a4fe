// The name answers of an engine's own network: whatever comes in a datagram, an answer is one
// whole response to one question, within a datagram's size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/name_answers.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  const auto answer = name_answer(query);
  if (!answer) return 0;
  FUZZ_CHECK(size >= 12 && size <= 512);
  // The question comes back as it was asked, with room for one address record at most.
  FUZZ_CHECK(answer->size() <= size + 16);
  FUZZ_CHECK(answer->compare(0, 2, query.substr(0, 2)) == 0);
  FUZZ_CHECK((static_cast<unsigned char>((*answer)[2]) & 0x80) != 0);
  FUZZ_CHECK((*answer)[4] == 0 && (*answer)[5] == 1);
  return 0;
}
