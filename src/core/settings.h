#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_formats.h"

namespace varrowen {

// When the site search's JSON service is asked for result links: `automatic` ("auto") only
// for a result page whose HTML lists none (the site may render its results by script).
enum class SiteSearchApi { automatic, on, off };

// Where the outside search services are and who we are to them.
struct SearchSettings {
  std::string search_origin = "https://so.csdn.net";
  std::string custom_search_base;   // the user's own gateway; no built-in value
  std::string custom_search_id;     // the user's own engine id
  std::string custom_search_token;  // the user's own access key
  std::string blog_domain = "blog.csdn.net";
  SiteSearchApi site_search_api = SiteSearchApi::automatic;

  // The custom search runs only when all three of its values are filled in.
  bool custom_search_enabled() const {
    return !custom_search_base.empty() && !custom_search_id.empty() && !custom_search_token.empty();
  }
};

// What renders pages: `automatic` ("auto") is Chromium, but wkhtmltopdf where it is placed in
// the working directory or where no browser is found.
enum class EngineChoice { automatic, wkhtmltopdf, chromium };

// Which engine renders pages, and the bounds on one attempt at a page. An engine has no
// time-out of its own and can hang on a page, and a page's script or a compressed body can take
// it to gigabytes or spin a processor: past any of these the attempt is killed with everything
// it started. (Read from the [pdf] section, where the keys have always been.)
struct EngineSettings {
  EngineChoice choice = EngineChoice::automatic;
  std::chrono::seconds time_limit{300};   // wall-clock time
  std::uint64_t memory_limit_mib = 1024;  // the engine's whole process tree
  std::chrono::seconds cpu_limit{60};     // processor time the attempt used
  // How long the window keeps Chromium running without a page to save, for the next one.
  std::chrono::seconds browser_idle{300};
  // Under Chromium, how long after DOMContentLoaded a page that has not loaded yet is waited
  // for before it is printed as it stands.
  std::chrono::seconds load_wait{10};
};

// How saved pages are laid out on paper.
struct PdfSettings {
  // A blog article prints as its title and body alone; off, a page prints as it is laid out.
  bool clean = true;
  // One of the paper sizes the converter knows, in its own spelling.
  std::string page_size = "A4";
  // The user's own CSS file, added after the built-in style; empty for none.
  std::string style_sheet;
  // The printed page ends with a line naming its address and the day it was saved. Off by
  // default: a saved article holds the article alone, and its source is in the PDF's
  // information whatever this says.
  bool source_line = false;
};

// The bounds on what one attempt's page may do on the network, counted by the door every
// request of the engine passes. Past any of them the attempt fails, with the bound as its cause;
// a connection that cannot be made in time or stays idle is only closed.
struct NetworkBounds {
  std::chrono::seconds connect_timeout{10};  // to make one connection
  std::chrono::seconds idle_timeout{30};     // a connection with no traffic is closed
  std::uint64_t max_received_mib = 256;      // received from every server together
  std::uint64_t max_requests = 2000;         // plain HTTP requests and tunnels
  std::uint64_t max_connections = 64;        // open at once
};

// What a batch does beyond saving each page it finds.
struct BatchSettings {
  // Pages whose address a PDF in the output folder already records are not saved again.
  bool skip_saved = false;
  // After the batch, one PDF holding its pages with a bookmark per article.
  bool book = false;
};

// What of a page is saved, under Chromium, in every format: `automatic` ("auto") the article
// alone where the page reads as one, else the whole page; `article` the article wherever the
// extractor finds one; `whole` the page as it is. (wkhtmltopdf cannot run the extractor.)
enum class ReaderView { automatic, article, whole };

// The reader view named "auto", "article" or "whole"; nothing for any other word.
std::optional<ReaderView> parse_reader_view(std::string_view word);

// What every saved page is written as.
struct OutputSettings {
  OutputFormats formats;
  ReaderView reader = ReaderView::automatic;
};

struct Settings {
  SearchSettings search;
  OutputSettings output;
  EngineSettings engine;
  PdfSettings pdf;
  BatchSettings batch;
  NetworkBounds network;
  // A PEM file of extra trusted authorities, added to the system's; empty for none.
  std::string ca_bundle;
};

// Something wrong in the settings file; the program goes on with the built-in value of what it
// concerns. `line` is 0 for the file as a whole, `key` empty for a whole line or section.
struct SettingsProblem {
  int line = 0;
  std::string section;
  std::string key;
  std::string what;  // Chinese, e.g. "的值不是 http 或 https 网址"
};

struct SettingsRead {
  Settings settings;
  std::vector<SettingsProblem> problems;
};

// The largest settings file read; a larger one is refused as a whole.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 1024 * 1024;

// Built-in defaults overlaid by the [search], [output], [network], [pdf] and [batch] sections of an
// INI text. Lines starting with ";" or "#" are comments, and so is the rest of a line from a ";" or
// "#" that follows white space ("key = value   ; what it is").
SettingsRead read_settings(std::string_view ini_text);
// The same from a file. A missing file is no problem (every key is optional); one that cannot
// be read, is not a plain file or is over kMaxSettingsFileBytes leaves the defaults.
SettingsRead read_settings_file(const std::filesystem::path& ini_file);

// Every key the settings file may set, as section and key, in the table's order.
struct SettingsKeyName {
  std::string_view section;
  std::string_view key;
};
std::vector<SettingsKeyName> known_settings_keys();

// Why `formats` cannot be made by the engine `choice` asks for (wkhtmltopdf makes PDFs alone),
// in Chinese; empty when they can.
std::string formats_engine_problem(const OutputFormats& formats, EngineChoice choice);

// Only the values, for callers that do not report problems.
Settings parse_settings(std::string_view ini_text);
Settings load_settings(const std::filesystem::path& ini_file);

// One line for the user naming the file, the place, the key and what is wrong, e.g.
// "设置文件 varrowen.ini 第 2 行：[search] search_origin 的值不是 http 或 https 网址，改用内置值。"
std::string settings_problem_line(std::string_view file_name, const SettingsProblem& problem);

}  // namespace varrowen
