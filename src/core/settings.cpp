#include "core/settings.h"

#include <array>
#include <optional>
#include <system_error>
#include <variant>

#include "core/ascii.h"
#include "core/byte_count.h"
#include "core/file_reading.h"
#include "core/paper_sizes.h"
#include "core/web_address.h"

namespace varrowen {

namespace {

using Problem = std::optional<std::string>;

constexpr std::string_view kUseBuiltIn = "，改用内置值。";

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// The line without a trailing comment: one starts at a ";" or "#" after white space.
std::string_view without_comment(std::string_view line) {
  for (size_t i = 1; i < line.size(); ++i)
    if ((line[i] == ';' || line[i] == '#') && is_space(line[i - 1])) return line.substr(0, i);
  return line;
}

// A web address the requests accept, to which paths are appended: so no query or fragment
// (nor a "\\", which some readers take for "/").
bool is_address_base(std::string_view value) {
  return is_web_address(value) && value.find_first_of("?#\\") == std::string_view::npos;
}

Problem http_address_problem(std::string_view value) {
  if (is_address_base(value)) return std::nullopt;
  return "的值不是 http 或 https 网址";
}

// A switch's value: on/off, true/false, yes/no, 1/0, in any case.
std::optional<bool> parse_switch(std::string_view value) {
  const std::string v = ascii_lower(value);
  for (const char* on : {"on", "true", "yes", "1"})
    if (v == on) return true;
  for (const char* off : {"off", "false", "no", "0"})
    if (v == off) return false;
  return std::nullopt;
}

// The paper sizes the converter knows, in its own spelling; a name it does not know would fail
// every page.
std::optional<std::string> known_page_size(std::string_view value) {
  if (const auto paper = find_paper(value)) return std::string(paper->name);
  return std::nullopt;
}

// One key the file may set: where it goes and what it must look like. A new key is one more
// row; `apply` returns the problem (the value is then left at its built-in one).
struct KnownKey {
  std::string_view section;
  std::string_view key;
  Problem (*apply)(Settings& settings, std::string_view value);
};

// A whole number from `low` to `high`, written in decimal digits alone.
std::optional<std::uint64_t> whole_number_within(std::string_view value, std::uint64_t low,
                                                 std::uint64_t high) {
  if (value.empty() || value.size() > 12) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number < low || number > high) return std::nullopt;
  return number;
}

// The bounds on one attempt. Below the lows no real page can be printed; the highs keep a
// typing slip from switching a bound off in effect.
constexpr std::uint64_t kMinMemoryMib = 64, kMaxMemoryMib = 65536;
constexpr std::uint64_t kMinSeconds = 1, kMaxSeconds = 3600;

// What a bound is counted in, named after the range in its problem.
enum class Unit { seconds, mib, count };

// The problem of a value that is not a whole number within [low, high].
std::string range_problem(std::uint64_t low, std::uint64_t high, Unit unit) {
  return "的值不是 " + std::to_string(low) + " 到 " + std::to_string(high) + " 之间的整数" +
         (unit == Unit::seconds ? "（秒）"
          : unit == Unit::mib   ? "（MiB）"
                                : "");
}

// A whole number within [low, high] stored in `field` of the network bounds.
template <auto field, std::uint64_t low, std::uint64_t high, Unit unit>
Problem set_network(Settings& settings, std::string_view value) {
  const auto number = whole_number_within(value, low, high);
  if (!number) return range_problem(low, high, unit);
  if constexpr (unit == Unit::seconds) {
    settings.network.*field = std::chrono::seconds(*number);
  } else {
    settings.network.*field = *number;
  }
  return std::nullopt;
}

template <std::chrono::seconds EngineSettings::*field>
Problem set_seconds(Settings& settings, std::string_view value) {
  const auto seconds = whole_number_within(value, kMinSeconds, kMaxSeconds);
  if (!seconds) return range_problem(kMinSeconds, kMaxSeconds, Unit::seconds);
  settings.engine.*field = std::chrono::seconds(*seconds);
  return std::nullopt;
}

// One of a few words, each naming a value of `Choice`.
template <typename Choice>
struct ChoiceWord {
  std::string_view word;
  Choice value;
};

// The value `value` names among `words`, or the problem listing them ("的值不是 a、b 或 c").
template <typename Choice, std::size_t n>
Problem set_choice(Choice& target, std::string_view value,
                   const std::array<ChoiceWord<Choice>, n>& words) {
  static_assert(n >= 2);
  for (const auto& [word, choice] : words) {
    if (word == value) {
      target = choice;
      return std::nullopt;
    }
  }
  std::string problem = "的值不是 ";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) problem += i + 1 == n ? " 或 " : "、";
    problem += words[i].word;
  }
  return problem;
}

constexpr std::array<ChoiceWord<SiteSearchApi>, 3> kSiteSearchApiWords = {{
    {"auto", SiteSearchApi::automatic},
    {"on", SiteSearchApi::on},
    {"off", SiteSearchApi::off},
}};

constexpr std::array<ChoiceWord<ReaderView>, 3> kReaderViewWords = {{
    {"auto", ReaderView::automatic},
    {"article", ReaderView::article},
    {"whole", ReaderView::whole},
}};

constexpr std::array<ChoiceWord<EngineChoice>, 3> kEngineWords = {{
    {"auto", EngineChoice::automatic},
    {"wkhtmltopdf", EngineChoice::wkhtmltopdf},
    {"chromium", EngineChoice::chromium},
}};

// A switch stored in `field` of the settings' part `part`.
template <auto part, auto field>
Problem set_switch(Settings& settings, std::string_view value) {
  const std::optional<bool> on = parse_switch(value);
  if (!on) return "的值不是 on 或 off";
  settings.*part.*field = *on;
  return std::nullopt;
}

template <std::string SearchSettings::*field>
Problem set_search(Settings& settings, std::string_view value) {
  settings.search.*field = value;
  return std::nullopt;
}

template <std::string SearchSettings::*field>
Problem set_search_address(Settings& settings, std::string_view value) {
  if (Problem problem = http_address_problem(value)) return problem;
  return set_search<field>(settings, value);
}

constexpr std::array kKnownKeys = {
    KnownKey{"search", "search_origin", set_search_address<&SearchSettings::search_origin>},
    KnownKey{"search", "custom_search_base",
             [](Settings& s, std::string_view v) -> Problem {
               // Empty switches the custom search off, as it is by default.
               if (v.empty()) return set_search<&SearchSettings::custom_search_base>(s, v);
               return set_search_address<&SearchSettings::custom_search_base>(s, v);
             }},
    KnownKey{"search", "custom_search_id", set_search<&SearchSettings::custom_search_id>},
    KnownKey{"search", "custom_search_token", set_search<&SearchSettings::custom_search_token>},
    KnownKey{"search", "blog_domain", set_search<&SearchSettings::blog_domain>},
    KnownKey{"search", "site_search_api",
             [](Settings& s, std::string_view v) -> Problem {
               return set_choice(s.search.site_search_api, v, kSiteSearchApiWords);
             }},
    KnownKey{"output", "formats",
             [](Settings& s, std::string_view v) -> Problem {
               auto formats = parse_output_formats(v);
               if (auto* problem = std::get_if<std::string>(&formats)) return *problem;
               s.output.formats = std::get<OutputFormats>(formats);
               return std::nullopt;
             }},
    KnownKey{"output", "reader",
             [](Settings& s, std::string_view v) -> Problem {
               return set_choice(s.output.reader, v, kReaderViewWords);
             }},
    KnownKey{"pdf", "clean", set_switch<&Settings::pdf, &PdfSettings::clean>},
    KnownKey{"pdf", "page_size",
             [](Settings& s, std::string_view v) -> Problem {
               std::optional<std::string> size = known_page_size(v);
               if (!size) return "不是转换器认识的纸张大小";
               s.pdf.page_size = std::move(*size);
               return std::nullopt;
             }},
    KnownKey{"pdf", "style_sheet",
             [](Settings& s, std::string_view v) -> Problem {
               s.pdf.style_sheet = v;
               return std::nullopt;
             }},
    KnownKey{"pdf", "engine",
             [](Settings& s, std::string_view v) -> Problem {
               return set_choice(s.engine.choice, v, kEngineWords);
             }},
    KnownKey{"pdf", "time_limit", set_seconds<&EngineSettings::time_limit>},
    KnownKey{"pdf", "cpu_limit", set_seconds<&EngineSettings::cpu_limit>},
    KnownKey{"pdf", "load_wait", set_seconds<&EngineSettings::load_wait>},
    KnownKey{"pdf", "memory_limit",
             [](Settings& s, std::string_view v) -> Problem {
               const auto mib = whole_number_within(v, kMinMemoryMib, kMaxMemoryMib);
               if (!mib) return range_problem(kMinMemoryMib, kMaxMemoryMib, Unit::mib);
               s.engine.memory_limit_mib = *mib;
               return std::nullopt;
             }},
    KnownKey{"pdf", "source_line", set_switch<&Settings::pdf, &PdfSettings::source_line>},
    KnownKey{"pdf", "browser_idle", set_seconds<&EngineSettings::browser_idle>},
    KnownKey{"batch", "skip_saved", set_switch<&Settings::batch, &BatchSettings::skip_saved>},
    KnownKey{"batch", "book", set_switch<&Settings::batch, &BatchSettings::book>},
    KnownKey{"network", "ca_bundle",
             [](Settings& s, std::string_view v) -> Problem {
               s.ca_bundle = v;  // the file itself is checked when it is loaded
               return std::nullopt;
             }},
    KnownKey{"network", "connect_timeout",
             set_network<&NetworkBounds::connect_timeout, 1, 600, Unit::seconds>},
    KnownKey{"network", "idle_timeout",
             set_network<&NetworkBounds::idle_timeout, 1, 3600, Unit::seconds>},
    KnownKey{"network", "max_received",
             set_network<&NetworkBounds::max_received_mib, 1, 65536, Unit::mib>},
    KnownKey{"network", "max_requests",
             set_network<&NetworkBounds::max_requests, 10, 1000000, Unit::count>},
    KnownKey{"network", "max_connections",
             set_network<&NetworkBounds::max_connections, 4, 1024, Unit::count>},
};

bool is_known_section(std::string_view section) {
  for (const KnownKey& known : kKnownKeys)
    if (known.section == section) return true;
  return false;
}

const KnownKey* find_key(std::string_view section, std::string_view key) {
  for (const KnownKey& known : kKnownKeys)
    if (known.section == section && known.key == key) return &known;
  return nullptr;
}

SettingsRead whole_file_problem(std::string what) {
  SettingsRead read;
  read.problems.push_back({0, {}, {}, std::move(what)});
  return read;
}

}  // namespace

SettingsRead read_settings(std::string_view ini_text) {
  SettingsRead read;
  std::string section;
  int formats_line = 0;
  bool section_known = true;  // keys before any section are reported one by one
  int line_number = 0;
  if (ini_text.starts_with("\xEF\xBB\xBF")) ini_text.remove_prefix(3);  // editors add a BOM
  while (!ini_text.empty()) {
    const auto end = ini_text.find('\n');
    const std::string_view raw = trim(ini_text.substr(0, end));
    ini_text = end == std::string_view::npos ? std::string_view{} : ini_text.substr(end + 1);
    ++line_number;
    if (raw.empty() || raw.front() == ';' || raw.front() == '#') continue;
    const std::string_view line = trim(without_comment(raw));
    if (line.front() == '[' && line.back() == ']') {
      section = trim(line.substr(1, line.size() - 2));
      section_known = is_known_section(section);
      if (!section_known)
        read.problems.push_back({line_number, section, {}, "不是已知的节，其中的设置被忽略。"});
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      read.problems.push_back({line_number, {}, {}, "不是“键 = 值”的形式，此行被忽略。"});
      continue;
    }
    if (!section_known) continue;  // reported with its section
    const std::string key(trim(line.substr(0, eq)));
    const KnownKey* known = find_key(section, key);
    if (!known) {
      read.problems.push_back({line_number, section, key, "不是已知的设置项，此行被忽略。"});
      continue;
    }
    if (Problem problem = known->apply(read.settings, trim(line.substr(eq + 1)))) {
      read.problems.push_back({line_number, section, key, *problem + std::string(kUseBuiltIn)});
    } else if (known->section == "output" && known->key == "formats") {
      formats_line = line_number;
    }
  }
  // Whichever of the two keys comes first, the engine asked for stays and the formats go back
  // to the PDF alone.
  const std::string mismatch =
      formats_engine_problem(read.settings.output.formats, read.settings.engine.choice);
  if (!mismatch.empty()) {
    read.settings.output.formats = OutputFormats{};
    read.problems.push_back({formats_line, "output", "formats", mismatch + "，改用内置值 pdf。"});
  }
  return read;
}

SettingsRead read_settings_file(const std::filesystem::path& ini_file) {
  const auto read = read_plain_file(ini_file, kMaxSettingsFileBytes);
  if (const auto* refused = std::get_if<FileRefusal>(&read)) {
    switch (refused->kind) {
      case FileRefusal::Kind::missing:
        return {};  // every key is optional
      case FileRefusal::Kind::not_plain_file:
        return whole_file_problem("不是普通文件，全部使用内置值。");
      case FileRefusal::Kind::too_large:
        return whole_file_problem("超过 " + describe_bytes(kMaxSettingsFileBytes) +
                                  "，未读取，全部使用内置值。");
      case FileRefusal::Kind::unreadable:
        break;
    }
    const std::string why = refused->detail.empty() ? "" : "（" + refused->detail + "）";
    return whole_file_problem("无法读取" + why + "，全部使用内置值。");
  }
  return read_settings(std::get<std::string>(read));
}

std::vector<SettingsKeyName> known_settings_keys() {
  std::vector<SettingsKeyName> names;
  for (const KnownKey& known : kKnownKeys) names.push_back({known.section, known.key});
  return names;
}

std::optional<ReaderView> parse_reader_view(std::string_view word) {
  ReaderView view = ReaderView::automatic;
  if (set_choice(view, word, kReaderViewWords)) return std::nullopt;
  return view;
}

std::string formats_engine_problem(const OutputFormats& formats, EngineChoice choice) {
  if (choice != EngineChoice::wkhtmltopdf || !formats.need_browser()) return {};
  return "要求 " + output_formats_list(formats) +
         "，但 markdown、html 和 epub 只能由 Chromium 生成，而 [pdf] engine = wkhtmltopdf";
}

Settings parse_settings(std::string_view ini_text) {
  return read_settings(ini_text).settings;
}

Settings load_settings(const std::filesystem::path& ini_file) {
  return read_settings_file(ini_file).settings;
}

std::string settings_problem_line(std::string_view file_name, const SettingsProblem& problem) {
  std::string line = "设置文件 " + std::string(file_name);
  if (problem.line > 0) line += " 第 " + std::to_string(problem.line) + " 行";
  line += "：";
  if (!problem.section.empty()) line += "[" + problem.section + "] ";
  if (!problem.key.empty()) line += problem.key + " ";
  return line + problem.what;
}

}  // namespace varrowen
