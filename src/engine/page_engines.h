#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "door/door.h"
#include "engine/page_engine.h"
#include "process/spawn_thread.h"
#include "web/local_network.h"
#include "web/trusted_authorities.h"

namespace varrowen {

// What the engines of a command are set up with: the settings they render by, the door's
// bounds, and the seams that tests and benchmarks set.
struct EngineSetup {
  // Looked in first for the engine's program, then the PATH.
  std::filesystem::path search_dir = ".";
  // The engine, and the bounds on an attempt's time, memory and processor time.
  EngineSettings engine;
  // Paper size, clean-up of blog articles, the user's style sheet, the source line.
  PdfSettings pdf;
  // What each page is written as: any format beyond the PDF needs Chromium.
  OutputFormats formats;
  // What of each page is kept, under Chromium: its article or the whole page.
  ReaderView reader = ReaderView::automatic;
  // More flags for the browser, for tests (BrowserOptions::extra_flags).
  std::vector<std::string> browser_flags;
  // The bounds on what an attempt's page may do on the network.
  NetworkBounds network;
  // Where names lead, for the door and the browser's guard of the local network; empty for the
  // system's name servers (tests give their own, which asks none).
  AddressResolver resolve_name;
  // For tests alone: addresses the door takes for ones on the internet (DoorOptions).
  std::vector<std::string> public_addresses;
  // For tests alone: told of what reaches the door (DoorOptions::seen_for_tests).
  std::function<void(const std::string& seen)> door_seen;
  // For the benchmark alone: the engines reach the network directly, not through the door.
  bool without_door = false;
  // Where the browser is started; empty for the thread of the attempt that needs it, with which
  // it then dies. (The window starts it on a thread of its own to keep it between commands.)
  SpawnChild spawn_browser;
};

// wkhtmltopdf's executable as it stands now (looked up afresh at every call).
std::optional<std::filesystem::path> find_converter(const std::filesystem::path& search_dir);
// Chromium's executable as it stands now, under the names Debian and Ubuntu give it
// ("chromium", "chromium-browser").
std::optional<std::filesystem::path> find_browser(const std::filesystem::path& search_dir);

class ChromiumEngine;

// The engines of one command (or of the window's commands one after another). Which one an
// attempt uses is decided anew at every attempt, as `engine.choice` says and as the programs
// stand then: "auto" is Chromium, but wkhtmltopdf where it was placed in the search folder or
// where no browser is found, and Chromium alone when `formats` ask for more than the PDF. The
// browser, once
// started, is kept for the later pages and attempts, and killed (its profile removed) when
// this goes away. Used by one thread at a time.
class PageEngines {
 public:
  // `settings` must outlive this; `extra_authorities_pem` are trusted by the browser beside
  // the system's.
  PageEngines(const EngineSetup& settings, const std::string& extra_authorities_pem);
  // The same with the authorities the program read, whose keys were taken with them.
  static PageEngines trusting(const EngineSetup& settings, const TrustedAuthorities& authorities);
  ~PageEngines();
  PageEngines(const PageEngines&) = delete;
  PageEngines& operator=(const PageEngines&) = delete;

  const EngineSetup& settings() const { return settings_; }

  // The engine for the next attempt; nullptr, with why in `missing`, when its program is not
  // found or the door cannot be opened.
  PageEngine* choose(std::string& missing);

  // Gets ready what the next attempt's engine takes long to start: when that will be Chromium
  // and no browser runs, its browser is started now, and the attempt waits for its answer only
  // if it has not come by then. Nothing else changes: a browser that cannot start fails that
  // attempt, with the same cause.
  void prepare() noexcept;

  // The running browser's pid, or -1 when none runs (for tests).
  pid_t browser_pid() const;
  // The door's port once it is open (at the first choose()), 0 before (for tests).
  std::uint16_t door_port() const { return door_ ? door_->port() : 0; }

 private:
  // Not made from an empty brace list, which stands for no extra PEM text.
  struct Authorities {
    explicit Authorities(std::vector<std::string> pem) : certificates(std::move(pem)) {}
    std::vector<std::string> certificates;
  };
  PageEngines(const EngineSetup& settings, Authorities trusted);
  // Opens the door at the first attempt; false, with why in `missing`, when it cannot open.
  bool open_door(std::string& missing);
  // wkhtmltopdf's executable when "auto" takes it for the PDF alone; nothing for the browser.
  std::optional<std::filesystem::path> automatic_converter() const;
  // The engine of the browser at `browser`: the running one when it is that browser's.
  ChromiumEngine* chromium_at(const std::filesystem::path& browser);

  const EngineSetup& settings_;
  std::vector<std::string> trusted_authorities_;  // PEM, one certificate each
  // Opened at the first attempt, and kept for the command: the browser is told its port once.
  std::unique_ptr<Door> door_;
  std::unique_ptr<PageEngine> wkhtmltopdf_;  // made afresh for each attempt
  std::unique_ptr<ChromiumEngine> chromium_;
};

}  // namespace varrowen
