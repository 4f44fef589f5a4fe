#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>

#include "core/app_state.h"
#include "core/settings.h"
#include "web/http_client.h"

// The program's files, relative to the working directory.
inline const std::filesystem::path kOutputDir = "CSDN";
inline const std::filesystem::path kSettingsFile = "varrowen.ini";

// Makes sure the output folder exists and holds no failure list of an earlier run. Never
// fails: the window must come up whatever the file system says.
void prepare_output_folder(const std::filesystem::path& output_dir);

// The system's authorities plus the settings' extra file. An unreadable extra file is reported
// to `err` and the system's are used alone.
TrustedAuthorities load_trust(const Settings& settings, std::ostream& err);
