#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>

#include "commands/app_state.h"
#include "core/settings.h"
#include "web/http_client.h"

// The start-up every front end shares, in the working directory: the output folder made and
// cleared of an earlier run's failure list, the settings file read, the extra authorities
// loaded. Problems with the settings are reported to `err`; the program goes on.
std::unique_ptr<AppState> start_up(std::ostream& err);

// Makes sure the output folder exists and holds no failure list of an earlier run. Never
// fails: the window must come up whatever the file system says.
void prepare_output_folder(const std::filesystem::path& output_dir);

// The system's authorities plus the settings' extra file. An unreadable extra file is reported
// to `err` and the system's are used alone.
TrustedAuthorities load_trust(const Settings& settings, std::ostream& err);
