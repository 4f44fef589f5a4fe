#include "core/settings.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace {

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_no_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A switch's value; anything else leaves the default.
std::optional<bool> parse_switch(std::string_view value) {
  for (const char* on : {"on", "true", "yes", "1"}) {
    if (equal_no_case(value, on)) return true;
  }
  for (const char* off : {"off", "false", "no", "0"}) {
    if (equal_no_case(value, off)) return false;
  }
  return std::nullopt;
}

// The paper sizes the converter knows; a name it does not know would fail every page.
std::optional<std::string> known_page_size(std::string_view value) {
  static constexpr std::string_view sizes[] = {
      "A0",  "A1",  "A2",      "A3",  "A4",        "A5",    "A6",     "A7",    "A8",     "A9",
      "B0",  "B1",  "B2",      "B3",  "B4",        "B5",    "B6",     "B7",    "B8",     "B9",
      "B10", "C5E", "Comm10E", "DLE", "Executive", "Folio", "Ledger", "Legal", "Letter", "Tabloid"};
  for (const auto size : sizes) {
    if (equal_no_case(value, size)) return std::string(size);
  }
  return std::nullopt;
}

void apply(Settings& settings, std::string_view section, std::string_view key,
           std::string_view value) {
  SearchSettings& s = settings.search;
  std::string v(value);
  if (section == "search") {
    if (key == "search_origin") s.search_origin = v;
    if (key == "custom_search_base") s.custom_search_base = v;
    if (key == "custom_search_id") s.custom_search_id = v;
    if (key == "custom_search_token") s.custom_search_token = v;
    if (key == "blog_domain") s.blog_domain = v;
    if (key == "site_search_api") {  // any other value is ignored
      if (v == "auto") s.site_search_api = SiteSearchApi::automatic;
      if (v == "on") s.site_search_api = SiteSearchApi::on;
      if (v == "off") s.site_search_api = SiteSearchApi::off;
    }
  } else if (section == "network") {
    if (key == "ca_bundle") settings.ca_bundle = v;
  } else if (section == "pdf") {
    PdfSettings& pdf = settings.pdf;
    if (key == "clean") pdf.clean = parse_switch(value).value_or(PdfSettings{}.clean);
    if (key == "page_size")
      pdf.page_size = known_page_size(value).value_or(PdfSettings{}.page_size);
    if (key == "style_sheet") pdf.style_sheet = v;
  }
}

}  // namespace

Settings parse_settings(std::string_view ini_text) {
  Settings settings;
  std::string_view section;
  if (ini_text.starts_with("\xEF\xBB\xBF")) ini_text.remove_prefix(3);  // editors add a BOM
  while (!ini_text.empty()) {
    const auto end = ini_text.find('\n');
    std::string_view line = trim(ini_text.substr(0, end));
    ini_text = end == std::string_view::npos ? std::string_view{} : ini_text.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = trim(line.substr(1, line.size() - 2));
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    apply(settings, section, trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
  }
  return settings;
}

Settings load_settings(const std::filesystem::path& ini_file) {
  std::ifstream in(ini_file, std::ios::binary);
  if (!in) return Settings{};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_settings(text.str());
}
