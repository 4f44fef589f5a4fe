#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "engine/page_engine.h"
#include "web/local_network.h"
#include "web/trusted_authorities.h"

namespace varrowen {

struct ConverterSettings {
  // Looked in first for the engine's program, then the PATH.
  std::filesystem::path search_dir = ".";
  // The engine, and the bounds on an attempt's time, memory and processor time.
  EngineSettings engine;
  // Paper size, clean-up of blog articles, the user's style sheet, the source line.
  PdfSettings pdf;
  // More flags for the browser, for tests (e.g. --host-resolver-rules).
  std::vector<std::string> browser_flags;
  // Where names lead, for the browser's guard of the local network; empty for the system's
  // resolver (tests give their own, which asks no name server).
  NameResolver resolve_name;
};

// wkhtmltopdf's executable as it stands now (looked up afresh at every call).
std::optional<std::filesystem::path> find_converter(const std::filesystem::path& search_dir);
// Chromium's executable as it stands now, under the names Debian and Ubuntu give it
// ("chromium", "chromium-browser").
std::optional<std::filesystem::path> find_browser(const std::filesystem::path& search_dir);

class ChromiumEngine;

// The engines of one command. Which one an attempt uses is decided anew at every attempt, as
// `engine.choice` says and as the programs stand then: "auto" is wkhtmltopdf where it is found,
// else Chromium. The browser, once started, is kept for the command's later pages and
// attempts, and killed (its profile removed) when this goes away.
class PageEngines {
 public:
  // `settings` must outlive this; `extra_authorities_pem` are trusted by the browser beside
  // the system's.
  PageEngines(const ConverterSettings& settings, const std::string& extra_authorities_pem);
  // The same with the authorities the program read, whose keys were taken with them.
  static PageEngines trusting(const ConverterSettings& settings,
                              const TrustedAuthorities& authorities);
  ~PageEngines();
  PageEngines(const PageEngines&) = delete;
  PageEngines& operator=(const PageEngines&) = delete;

  const ConverterSettings& settings() const { return settings_; }

  // The engine for the next attempt; nullptr, with why in `missing`, when its program is not
  // found.
  PageEngine* choose(std::string& missing);

  // The running browser's pid, or -1 when none runs (for tests).
  pid_t browser_pid() const;

 private:
  // Not made from an empty brace list, which stands for no extra PEM text.
  struct Authorities {
    explicit Authorities(std::vector<std::string> pem) : certificates(std::move(pem)) {}
    std::vector<std::string> certificates;
  };
  PageEngines(const ConverterSettings& settings, Authorities trusted);

  const ConverterSettings& settings_;
  std::vector<std::string> trusted_authorities_;  // PEM, one certificate each
  std::unique_ptr<PageEngine> wkhtmltopdf_;       // made afresh for each attempt
  std::unique_ptr<ChromiumEngine> chromium_;
};

}  // namespace varrowen
