#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// How saved pages are laid out on paper.
struct PdfSettings {
  // A blog article prints as its title and body alone; off, a page prints as it is laid out.
  bool clean = true;
  // One of the paper sizes the converter knows, in its own spelling.
  std::string page_size = "A4";
  // The user's own CSS file, added after the built-in style; empty for none.
  std::string style_sheet;
};

struct Settings {
  SearchSettings search;
  PdfSettings pdf;
  // A PEM file of extra trusted authorities, added to the system's; empty for none.
  std::string ca_bundle;
};

// Built-in defaults overlaid by the [search], [network] and [pdf] sections of an INI text.
Settings parse_settings(std::string_view ini_text);
// The same from a file; a missing or unreadable file leaves the defaults.
Settings load_settings(const std::filesystem::path& ini_file);
