// The door's request heads: whatever an engine (or a page through it) sends, what is taken names
// a real destination, and the head sent on to the server is one head of whole lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/request_head.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varrowen;
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const auto request = parse_request_head(head);
  if (!request) return 0;
  FUZZ_CHECK(size <= kMaxRequestHeadBytes);
  FUZZ_CHECK(!request->host.empty());
  FUZZ_CHECK(request->port != 0);
  FUZZ_CHECK(request->headers.size() <= kMaxRequestHeaders);
  FUZZ_CHECK(request->host.find_first_of("/@?# \r\n") == std::string::npos);
  if (request->tunnel) return 0;
  FUZZ_CHECK(request->target.starts_with('/'));
  const std::string sent = server_request_head(*request);
  // One head: it ends where the door's reader and the server would both say it ends.
  FUZZ_CHECK(request_head_length(sent) == sent.size());
  // Its lines end in CRLF alone: no bare CR or LF that a server could take for a line's end.
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\n') FUZZ_CHECK(i > 0 && sent[i - 1] == '\r');
    if (sent[i] == '\r') FUZZ_CHECK(i + 1 < sent.size() && sent[i + 1] == '\n');
  }
  return 0;
}
