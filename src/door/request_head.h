#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varrowen {

// The most bytes a request head may take, and the most header lines in it: the engines send a
// few hundred bytes, and a page's script cannot add a cookie jar's worth to a fresh profile.
inline constexpr std::size_t kMaxRequestHeadBytes = 32 * 1024;
inline constexpr std::size_t kMaxRequestHeaders = 100;

// What an engine asks its proxy for: a tunnel (`CONNECT host:port`), or a plain HTTP request in
// absolute form (`GET http://host:port/path HTTP/1.1`), a WebSocket upgrade among them.
struct RequestHead {
  bool tunnel = false;     // CONNECT
  std::string method;      // as sent
  std::string host;        // lower-cased; an IPv6 address without its brackets
  std::uint16_t port = 0;  // as given, or 80 for a plain request without one
  std::string target;      // the path and query of a plain request, "/" at least
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
};

// The head of a request, its lines parted by CRLF, without the CRLF CRLF that ends it. Nothing when
// it is not a request we forward: another form of target, another scheme than http, user
// information in the address, a host or port that is none, a malformed or folded line, more than
// kMaxRequestHeaders headers or more than kMaxRequestHeadBytes.
std::optional<RequestHead> parse_request_head(std::string_view head);

// The head sent on to the server for a plain request: in origin form, without what was meant
// for the proxy, and closing the connection after the answer unless it is a protocol upgrade
// (a WebSocket), which keeps the client's Connection and Upgrade headers.
std::string server_request_head(const RequestHead& request);

// The length of the head at the start of `bytes` with its ending CRLF CRLF, or 0 while it is not
// whole.
std::size_t request_head_length(std::string_view bytes);

}  // namespace varrowen
