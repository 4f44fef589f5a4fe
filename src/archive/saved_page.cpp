#include "archive/saved_page.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "archive/page_text.h"
#include "core/ascii.h"
#include "core/file_reading.h"
#include "core/program_files.h"
#include "core/source_note.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeadBytes = 64 * 1024;  // where the files record their source

// A YAML double-quoted scalar as front_matter() writes one, read back.
std::string yaml_unquoted(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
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
      out += e;
    }
  }
  return out;
}

// The value of `key` in the front matter `head` (between its fences).
std::string front_matter_field(std::string_view head, std::string_view key) {
  const std::string marker = "\n" + std::string(key) + ": ";
  const std::size_t at = head.find(marker);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + marker.size();
  return yaml_unquoted(head.substr(from, head.find('\n', from) - from));
}

std::string html_unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (rest.starts_with(entity)) {
        out += c;
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

// The content of `<meta name="NAME" content="…">` or the text of `<title>` in an HTML head.
std::string html_meta(std::string_view head, std::string_view name) {
  const std::string marker = "<meta name=\"" + std::string(name) + "\" content=\"";
  const std::size_t at = head.find(marker);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + marker.size();
  const std::size_t end = head.find('"', from);
  if (end == std::string_view::npos) return {};
  return html_unescaped(head.substr(from, end - from));
}

std::string html_title(std::string_view head) {
  const std::size_t open = head.find("<title>");
  if (open == std::string_view::npos) return {};
  const std::size_t end = head.find("</title>", open);
  if (end == std::string_view::npos) return {};
  return html_unescaped(head.substr(open + 7, end - open - 7));
}

bool exists_as_file(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(file, error));
}

// The folder's archive page, which lists the pages and is none of them; a saved page that
// happens to bear its name is one.
bool is_archive_page(const fs::path& file) {
  return file.filename().string() == kArchivePageName &&
         html_meta(file_start(file, kHeadBytes), "generator") == kArchivePageGenerator;
}

std::string last_written(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  if (error) return {};
  return saved_timestamp(std::chrono::file_clock::to_sys(written));
}

}  // namespace

std::vector<std::string> page_file_names(const std::string& stem) {
  return {stem + ".pdf", stem + ".md", stem + ".html"};
}

std::optional<std::string> page_stem_of(const std::string& file_name) {
  if (file_name.empty() || file_name.front() == '.') return std::nullopt;
  for (const std::string_view extension : {".pdf", ".md", ".html"}) {
    if (file_name.size() > extension.size() && file_name.ends_with(extension)) {
      std::string stem = file_name.substr(0, file_name.size() - extension.size());
      if (extension == ".pdf" && stem.ends_with("（合集）")) return std::nullopt;
      return stem;
    }
  }
  return std::nullopt;
}

std::string site_of(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  std::size_t from = scheme + 3;
  const std::size_t end = url.find_first_of("/?#", from);
  std::string authority =
      url.substr(from, end == std::string::npos ? std::string::npos : end - from);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
    authority.erase(0, at + 1);
  if (!authority.starts_with('[')) {
    if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos)
      authority.erase(colon);
  }
  return ascii_lower(authority);
}

std::optional<SavedPageRecord> read_saved_page(const fs::path& output_dir,
                                               const std::string& stem) {
  SavedPageRecord record;
  record.stem = stem;
  for (const std::string& name : page_file_names(stem))
    if (exists_as_file(output_dir / name) && !is_archive_page(output_dir / name))
      record.files.push_back(name);
  if (record.files.empty()) return std::nullopt;
  const auto has = [&record](const std::string& name) {
    return std::find(record.files.begin(), record.files.end(), name) != record.files.end();
  };
  const fs::path pdf = output_dir / (stem + ".pdf");
  const fs::path markdown = output_dir / (stem + ".md");
  const fs::path html = output_dir / (stem + ".html");

  if (has(stem + ".md")) {
    const std::optional<std::string> text = read_file(markdown);
    const std::string_view content = text ? std::string_view(*text) : std::string_view();
    if (content.starts_with("---\n")) {
      const std::string_view head = content.substr(0, content.find("\n---\n", 3) + 1);
      record.title = front_matter_field(head, "title");
      record.url = front_matter_field(head, "source");
      record.saved = front_matter_field(head, "saved");
    }
    record.text = markdown_text(content);
  }
  if (has(stem + ".html") && (record.url.empty() || record.text.empty())) {
    const std::optional<std::string> text = read_file(html);
    const std::string_view content = text ? std::string_view(*text) : std::string_view();
    const std::string_view head = content.substr(0, std::min(content.size(), kHeadBytes));
    if (record.url.empty()) record.url = html_meta(head, "source");
    if (record.saved.empty()) record.saved = html_meta(head, "saved");
    if (record.title.empty()) record.title = html_title(head);
    if (record.text.empty()) record.text = html_text(content);
  }
  if (has(stem + ".pdf") &&
      (record.url.empty() || record.title.empty() || record.saved.empty() || record.text.empty())) {
    const PdfContents contents = read_pdf(pdf);
    if (record.title.empty()) record.title = contents.title;
    if (record.url.empty()) record.url = contents.subject;
    if (record.saved.empty() && contents.created > 0)
      record.saved = saved_timestamp(std::chrono::system_clock::from_time_t(contents.created));
    if (record.text.empty()) record.text = contents.text;
  }
  if (record.title.empty()) record.title = stem;
  if (record.saved.empty()) record.saved = last_written(output_dir / record.files.front());
  if (record.url.find("://") == std::string::npos) record.url.clear();
  record.site = site_of(record.url);
  return record;
}

}  // namespace varrowen
