/*
 * Reads the head of a proxy request into a RequestHead and writes a plain one back out as the head
 * for the server. The caller waits until request_head_length is not 0, then hands over the head
 * without its last four bytes: left on, they would make an empty header line, which has no colon
 * and fails the parse. The request line comes first, since parse_target goes by the `tunnel` flag
 * set from the method. The helpers fill the request as they go and may leave it half written on
 * failure, but parse_request_head then returns nothing. A tunnel's `target` stays empty, so
 * server_request_head suits plain requests only.
 */
#include "door/request_head.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "core/ascii.h"

namespace varrowen {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool is_token_char(char c) {
  if (is_ascii_alnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!is_token_char(c)) return false;
  return true;
}

// A host name's characters: letters, digits, "-", "_" and ".", so that a name written to the
// terminal (the verbose list of refused destinations) carries nothing else.
bool is_host_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  for (const char c : name) {
    const bool ok = is_ascii_alnum(c) || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Five digits at most keep `value` within 99999, so it cannot overflow before the range check.
  // Leading zeros pass: "00080" is 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// "host", "host:port", "[v6]" or "[v6]:port" into the request; `default_port` 0 when a port
// must be given.
bool parse_authority(std::string_view authority, std::uint16_t default_port, RequestHead& out) {
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host;
  std::string_view port;
  bool has_port = false;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      has_port = true;
    }
    // Checked as text first: inet_pton reads a C string, which would end at a NUL inside.
    if (host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return false;
    in6_addr v6{};
    if (inet_pton(AF_INET6, std::string(host).c_str(), &v6) != 1) return false;
  } else {
    // Split at the last colon, so an IPv6 address without brackets leaves colons in `host` and is
    // refused. "name:" has an empty port and is refused too, not given the default.
    const auto colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      has_port = true;
    }
    if (!is_host_name(host)) return false;
  }
  if (has_port) {
    const auto number = parse_port(port);
    if (!number) return false;
    out.port = *number;
  } else {
    if (default_port == 0) return false;
    out.port = default_port;
  }
  out.host = ascii_lower(host);
  return true;
}

bool parse_target(std::string_view target, RequestHead& out) {
  if (out.tunnel) return parse_authority(target, 0, out);
  constexpr std::string_view scheme = "http://";
  if (target.size() < scheme.size() || ascii_lower(target.substr(0, scheme.size())) != scheme)
    return false;
  target.remove_prefix(scheme.size());
  const auto end = target.find_first_of("/?#");
  if (!parse_authority(target.substr(0, end), 80, out)) return false;
  std::string_view rest = end == std::string_view::npos ? std::string_view{} : target.substr(end);
  rest = rest.substr(0, rest.find('#'));  // a fragment never goes to the server
  out.target = rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
  // Looked at as unsigned, since bytes above 0x7F may be negative as char and would be refused as
  // control characters. A space or a bare line feed kept here would break the request line that
  // server_request_head builds.
  for (const char c : out.target)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  return true;
}

// `wanted` must be lower case already: only `name` is lowered.
bool header_is(std::string_view name, std::string_view wanted) {
  return ascii_lower(name) == wanted;
}

}  // namespace

std::size_t request_head_length(std::string_view bytes) {
  const auto end = bytes.find("\r\n\r\n");
  return end == std::string_view::npos ? 0 : end + 4;
}

std::optional<RequestHead> parse_request_head(std::string_view head) {
  if (head.size() > kMaxRequestHeadBytes) return std::nullopt;
  RequestHead request;
  // Each call takes one line off the front of `head`. The last line has no CRLF after it and
  // leaves `head` empty, which ends the loop below.
  auto next_line = [&head]() -> std::optional<std::string_view> {
    if (head.empty()) return std::nullopt;
    const auto end = head.find(kLineEnd);
    const std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view{} : head.substr(end + 2);
    return line;
  };
  const auto first = next_line();
  if (!first) return std::nullopt;
  // METHOD SP target SP HTTP/1.x, single spaces.
  const auto space1 = first->find(' ');
  // The last space, so any space between stays in the target, which is then refused.
  const auto space2 = first->rfind(' ');
  if (space1 == std::string_view::npos || space1 == space2) return std::nullopt;
  request.method = std::string(first->substr(0, space1));
  const std::string_view target = first->substr(space1 + 1, space2 - space1 - 1);
  const std::string_view version = first->substr(space2 + 1);
  if (!is_token(request.method) || (version != "HTTP/1.1" && version != "HTTP/1.0"))
    return std::nullopt;
  request.tunnel = request.method == "CONNECT";
  if (!parse_target(target, request)) return std::nullopt;
  while (const auto line = next_line()) {
    if (request.headers.size() == kMaxRequestHeaders) return std::nullopt;
    const auto colon = line->find(':');
    // A folded line starts with a space or a tab, which no token holds, so it fails here, as does
    // a space before the colon.
    if (colon == std::string_view::npos || !is_token(line->substr(0, colon))) return std::nullopt;
    std::string_view value = line->substr(colon + 1);
    // Lines are cut at CRLF only, so a lone CR or LF can still be in the value. Sent on, it could
    // be read as the start of another header.
    for (const char c : value)
      if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
    request.headers.emplace_back(std::string(line->substr(0, colon)), std::string(trim(value)));
  }
  return request;
}

std::string server_request_head(const RequestHead& request) {
  bool upgrade = false;
  bool has_host = false;
  for (const auto& [name, value] : request.headers) {
    if (header_is(name, "upgrade")) upgrade = true;
    if (header_is(name, "host")) has_host = true;
  }
  std::string head = request.method + " " + request.target + " HTTP/1.1\r\n";
  // HTTP/1.0 requests may come without a Host, but the head sent on says HTTP/1.1, which requires
  // one.
  if (!has_host) {
    // Only an IPv6 address can hold a colon, as is_host_name refuses it. Its brackets, dropped in
    // parsing, come back: "::1" on port 8080 gives "Host: [::1]:8080".
    const bool v6 = request.host.find(':') != std::string::npos;
    head += "Host: " + (v6 ? "[" + request.host + "]" : request.host);
    if (request.port != 80) head += ":" + std::to_string(request.port);
    head += "\r\n";
  }
  for (const auto& [name, value] : request.headers) {
    const std::string lower = ascii_lower(name);
    if (lower == "proxy-connection" || lower == "proxy-authorization" || lower == "keep-alive")
      continue;
    // Without an upgrade the client's own Connection is dropped, so that it cannot contradict the
    // "Connection: close" added below.
    if (!upgrade && (lower == "connection" || lower == "upgrade")) continue;
    head += name + ": " + value + "\r\n";
  }
  if (!upgrade) head += "Connection: close\r\n";
  return head + "\r\n";
}

}  // namespace varrowen
