/*
 * Finds a declared charset by plain text search: both functions lower-case their input, try each
 * "charset" in turn and return the first non-empty value that value_after reads. The name is not
 * checked against known encodings.
 */
#include "web/charset.h"

#include <algorithm>

#include "core/ascii.h"

namespace varrowen {

namespace {

constexpr size_t kMetaScanBytes = 4096;  // where browsers look for a <meta> charset too

bool is_name_char(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
}

// The charset value that follows "charset" at `pos` in `lowered`, skipping "=" and quotes.
std::string value_after(const std::string& lowered, size_t pos) {
  // Callers pass the position of a match, so this lands at most on the end and the substr below
  // cannot throw.
  pos += 7;  // "charset"
  while (pos < lowered.size() && (lowered[pos] == ' ' || lowered[pos] == '\t')) ++pos;
  if (pos >= lowered.size() || lowered[pos] != '=') return {};
  ++pos;
  while (pos < lowered.size() && (lowered[pos] == ' ' || lowered[pos] == '\t' ||
                                  lowered[pos] == '"' || lowered[pos] == '\''))
    ++pos;
  // The value ends at the first non-name character: charset="gbk"; gives gbk, while charset=;
  // gives an empty value.
  size_t end = pos;
  while (end < lowered.size() && is_name_char(lowered[end])) ++end;
  return lowered.substr(pos, end - pos);
}

}  // namespace

std::string charset_from_content_type(std::string_view content_type) {
  const std::string lowered = ascii_lower(content_type);
  for (size_t pos = lowered.find("charset"); pos != std::string::npos;
       pos = lowered.find("charset", pos + 1)) {
    std::string value = value_after(lowered, pos);
    // An occurrence without a value does not end the search: "charset; charset=utf-8" gives utf-8.
    if (!value.empty()) return value;
  }
  return {};
}

std::string charset_from_meta(std::string_view html) {
  const std::string lowered = ascii_lower(html.substr(0, kMetaScanBytes));
  for (size_t meta = lowered.find("<meta"); meta != std::string::npos;
       meta = lowered.find("<meta", meta + 1)) {
    const size_t close = lowered.find('>', meta);
    // Without a '>' in the scanned part, npos as the count takes all the rest.
    const std::string tag = lowered.substr(meta, close == std::string::npos ? close : close - meta);
    // <meta charset="gbk"> and <meta http-equiv=Content-Type content="text/html; charset=gbk">
    for (size_t pos = tag.find("charset"); pos != std::string::npos;
         pos = tag.find("charset", pos + 1)) {
      std::string value = value_after(tag, pos);
      if (!value.empty()) return value;
    }
  }
  return {};
}

}  // namespace varrowen
