/*
 * Writes the YAML block at the head of a Markdown file and reads it back. Both directions lean on
 * one form: each field on a line of its own as key, colon, blank and value, with no raw line break
 * inside a quoted value. A plain text search is therefore enough to find a field or the closing
 * fence, without a YAML parser. A change to how fields are written must be matched in the
 * functions that search for them.
 */
#include "formats/front_matter.h"

#include <cstdio>

#include "core/file_reading.h"
#include "core/source_note.h"
#include "formats/output_files.h"
#include "text/one_line.h"

namespace varrowen {

namespace {

constexpr std::string_view kFence = "---\n";

std::string source_field(const std::string& url) {
  return "source: " + yaml_quoted(url) + "\n";
}

// A YAML double-quoted scalar as yaml_quoted() writes one, read back.
std::string yaml_unquoted(std::string_view value) {
  // A value without quotes, such as the timestamp after "saved", is returned as it stands. The
  // size is tested first because front() and back() need a character, and a lone quote would pass
  // as both.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash with nothing after it is kept as a plain character.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char e = value[++i];
    if (e == 'n') {
      out += '\n';
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'x' && i + 2 < value.size()) {
      out += static_cast<char>(std::stoi(std::string(value.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else if (e == 'L') {
      out += "\xE2\x80\xA8";
    } else if (e == 'P') {
      out += "\xE2\x80\xA9";
    } else if (e == 'u' && value.substr(i + 1, 4) == "FEFF") {
      out += "\xEF\xBB\xBF";
      i += 4;
    } else {
      // An escaped quote or backslash ends up here: the character after the backslash stands for
      // itself.
      out += e;
    }
  }
  return out;
}

}  // namespace

std::string yaml_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::string_view rest = text.substr(i);
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else if (byte == '\n') {
      quoted += "\\n";
    } else if (byte == '\t') {
      quoted += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      // Two digits even for small values, since yaml_unquoted() takes exactly two: byte 0x01
      // becomes \x01.
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    } else if (rest.starts_with("\xC2") && rest.size() > 1 &&
               static_cast<unsigned char>(rest[1]) < 0xA0) {
      // C1 controls (U+0080-U+009F), which YAML does not allow as they are.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(rest[1]));
      quoted += escape;
      ++i;
    } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9") ||
               rest.starts_with("\xEF\xBB\xBF")) {
      // Line and paragraph separators and the byte order mark, which readers take for breaks
      // or drop.
      quoted += rest.starts_with("\xE2\x80\xA8")   ? "\\L"
                : rest.starts_with("\xE2\x80\xA9") ? "\\P"
                                                   : "\\uFEFF";
      // The sequence has three bytes; two are skipped here and the loop's own step takes the
      // other.
      i += 2;
    } else {
      quoted += static_cast<char>(byte);
    }
  }
  return quoted + "\"";
}

std::string front_matter(const CapturedPage& page) {
  std::string yaml(kFence);
  yaml += "title: " + yaml_quoted(one_line(page.title)) + "\n";
  yaml += source_field(page.url);
  yaml += "saved: " + saved_timestamp(page.saved) + "\n";
  // An absent value leaves its key out altogether, and front_matter_value() then gives an empty
  // string for it.
  const auto stated = [&yaml](const char* key, const std::optional<std::string>& value) {
    if (value) yaml += key + (": " + yaml_quoted(one_line(*value))) + "\n";
  };
  stated("author", page.metadata.author);
  stated("published", page.metadata.published);
  stated("site_name", page.metadata.site_name);
  return yaml + std::string(kFence) + "\n";
}

bool markdown_saved_from(const std::filesystem::path& file, const std::string& url) {
  const std::string head = file_start(file, kSourceHeadBytes);
  if (!head.starts_with(kFence)) return false;
  // The search starts at the line break that ends the opening fence, so even a block without
  // fields finds its closing one.
  const std::size_t end = head.find("\n---", 3);  // the closing fence
  if (end == std::string::npos) return false;
  // end + 1 keeps the line break after the last field, which source_field() includes. The break in
  // front ties the match to the start of a line, and the closing quote keeps an address from
  // matching a longer one that begins with it.
  return head.substr(0, end + 1).find("\n" + source_field(url)) != std::string::npos;
}

std::string front_matter_value(std::string_view head, std::string_view key) {
  // The leading line break keeps a key from matching inside a longer key or a value; for the first
  // field the opening fence supplies it.
  const std::string marker = "\n" + std::string(key) + ": ";
  const std::size_t at = head.find(marker);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + marker.size();
  // If no line break follows, the count is far too large and substr() cuts it to the end of
  // `head`.
  return yaml_unquoted(head.substr(from, head.find('\n', from) - from));
}

}  // namespace varrowen
