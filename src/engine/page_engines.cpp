#include "engine/page_engines.h"

#include <string_view>
#include <system_error>

#include "engine/chromium_engine.h"
#include "engine/wkhtmltopdf_engine.h"
#include "process/path_search.h"
#include "web/trusted_authorities.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// Debian's package names the executable without ".exe".
constexpr std::string_view converter_name = "wkhtmltopdf";
// Chromium's headless build first: the same engine without the desktop browser's processes,
// a third of the time per page. Then Debian's name for the browser, and Ubuntu's.
constexpr std::string_view browser_names[] = {"chromium-headless-shell", "chromium",
                                              "chromium-browser"};
}  // namespace

std::optional<fs::path> find_converter(const fs::path& search_dir) {
  if (auto found = executable_at(search_dir / converter_name)) return found;
  return find_on_path(converter_name);
}

// Any of the names in the search folder comes before all of them on the PATH.
std::optional<fs::path> find_browser(const fs::path& search_dir) {
  for (const std::string_view name : browser_names)
    if (auto found = executable_at(search_dir / name)) return found;
  for (const std::string_view name : browser_names)
    if (auto found = find_on_path(name)) return found;
  return std::nullopt;
}

PageEngines::PageEngines(const EngineSetup& settings, const std::string& extra_authorities_pem)
    : PageEngines(settings, Authorities{pem_certificates(extra_authorities_pem)}) {}

PageEngines::PageEngines(const EngineSetup& settings, Authorities trusted)
    : settings_(settings), trusted_authorities_(std::move(trusted.certificates)) {}

PageEngines PageEngines::trusting(const EngineSetup& settings,
                                  const TrustedAuthorities& authorities) {
  return PageEngines(settings, Authorities{authorities.certificates()});
}

// Defined here because the header only declares ChromiumEngine, and its unique_ptr needs the whole
// type to destroy it. Members go in reverse order, so both engines are gone before the door they
// point to.
PageEngines::~PageEngines() = default;

namespace {

// Why no engine is there when no browser is found.
std::string browser_missing(EngineChoice wanted, const OutputFormats& formats) {
  if (wanted == EngineChoice::chromium) return "chromium not found";
  if (formats.need_browser())
    return "chromium not found (" + output_formats_list(formats) + " need it)";
  return "neither wkhtmltopdf nor chromium found";
}

}  // namespace

// Under "auto" the browser is preferred: it checks certificates and runs the scripts of today's
// pages, and wkhtmltopdf's project is archived. wkhtmltopdf is still taken where it was placed
// in the search folder (the working directory, where the window's help text tells users to put
// it), and where no browser is found.
std::optional<fs::path> PageEngines::automatic_converter() const {
  if (auto placed = executable_at(settings_.search_dir / converter_name)) return placed;
  if (find_browser(settings_.search_dir)) return std::nullopt;
  return find_on_path(converter_name);
}

PageEngine* PageEngines::choose(std::string& missing) {
  if (!open_door(missing)) return nullptr;
  const bool browser_needed = settings_.formats.need_browser();
  const EngineChoice wanted = settings_.engine.choice;
  if (wanted == EngineChoice::wkhtmltopdf && browser_needed) {
    missing = "wkhtmltopdf cannot make " + output_formats_list(settings_.formats);
    return nullptr;
  }
  std::optional<fs::path> converter;
  if (wanted == EngineChoice::wkhtmltopdf) {
    converter = find_converter(settings_.search_dir);
    if (!converter) {
      missing = std::string(converter_name) + " not found";
      return nullptr;
    }
  } else if (wanted == EngineChoice::automatic && !browser_needed) {
    converter = automatic_converter();
  }
  if (converter) {
    wkhtmltopdf_ = std::make_unique<WkhtmltopdfEngine>(
        *converter, settings_.pdf, resource_limits(settings_.engine), door_.get());
    return wkhtmltopdf_.get();
  }
  const auto browser = find_browser(settings_.search_dir);
  if (!browser) {
    missing = browser_missing(wanted, settings_.formats);
    return nullptr;
  }
  return chromium_at(*browser);
}

bool PageEngines::open_door(std::string& missing) {
  if (door_ || settings_.without_door) return true;
  try {
    door_ = std::make_unique<Door>(DoorOptions{settings_.network, settings_.resolve_name,
                                               settings_.public_addresses, settings_.door_seen});
  } catch (const std::system_error& error) {
    missing = std::string("the door to the network cannot open: ") + error.what();
    return false;
  }
  return true;
}

ChromiumEngine* PageEngines::chromium_at(const fs::path& browser) {
  // A browser found elsewhere than the running one's takes its place.
  if (chromium_ && chromium_->options().executable == browser) return chromium_.get();
  chromium_.reset();
  BrowserOptions options;
  options.executable = browser;
  options.trusted_authorities = trusted_authorities_;
  options.extra_flags = settings_.browser_flags;
  options.spawn = settings_.spawn_browser;
  if (door_) {
    options.proxy_server = door_->proxy_address();
    options.door = door_.get();
  }
  chromium_ = std::make_unique<ChromiumEngine>(
      std::move(options), settings_.pdf, settings_.engine,
      settings_.resolve_name ? reach_by_addresses(settings_.resolve_name) : NameResolver{},
      door_.get(), settings_.reader);
  return chromium_.get();
}

void PageEngines::prepare() noexcept {
  try {
    std::string missing;
    // The second test matters: when choose() fails and no Chromium engine was ever made, both
    // sides of the comparison are null and equal.
    if (choose(missing) == chromium_.get() && chromium_) chromium_->start_browser();
  } catch (...) {
    // Out of memory: the attempt meets it again, and says so.
  }
}

pid_t PageEngines::browser_pid() const {
  return chromium_ ? chromium_->browser_pid() : -1;
}

}  // namespace varrowen
