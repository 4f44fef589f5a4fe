/*
 * Prepares the output folder and certificate trust at start-up, keeping file errors from stopping
 * the program.
 */
#include "app/startup.h"

#include <ostream>
#include <stdexcept>
#include <system_error>

void prepare_output_folder(const std::filesystem::path& output_dir) {
  std::error_code ignored;
  // An existing folder is no error, but a missing parent is not created.
  std::filesystem::create_directory(output_dir, ignored);
  std::filesystem::remove(output_dir / std::filesystem::path(kFailureListName), ignored);
}

TrustedAuthorities load_trust(const Settings& settings, std::ostream& err) {
  // An empty path means no extra file.
  if (settings.ca_bundle.empty()) return {};
  try {
    return TrustedAuthorities::with_extra_file(settings.ca_bundle);
  } catch (const std::exception& e) {
    err << "extra authorities not loaded (" << settings.ca_bundle << "): " << e.what() << std::endl;
    return {};
  }
}
