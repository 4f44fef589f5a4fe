#include "commands/startup.h"

#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/program_files.h"

namespace {
std::filesystem::path path_of(std::string_view name) {
  return std::string(name);
}
}  // namespace

std::unique_ptr<AppState> start_up(std::ostream& err) {
  // err_sum starts at 0 with the state's failure list.
  const std::filesystem::path output_dir = path_of(kOutputDirName);
  prepare_output_folder(output_dir);
  Settings settings = load_settings(path_of(kSettingsFileName));
  TrustedAuthorities trust = load_trust(settings, err);
  return std::make_unique<AppState>(std::move(settings), std::move(trust), output_dir);
}

void prepare_output_folder(const std::filesystem::path& output_dir) {
  std::error_code ignored;
  std::filesystem::create_directory(output_dir, ignored);
  std::filesystem::remove(output_dir / path_of(kFailureListName), ignored);
}

TrustedAuthorities load_trust(const Settings& settings, std::ostream& err) {
  if (settings.ca_bundle.empty()) return {};
  try {
    return TrustedAuthorities::with_extra_file(settings.ca_bundle);
  } catch (const std::exception& e) {
    err << "extra authorities not loaded (" << settings.ca_bundle << "): " << e.what() << std::endl;
    return {};
  }
}
