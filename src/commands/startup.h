#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/output_folder_lock.h"
#include "core/settings.h"
#include "web/http_client.h"

namespace varrowen {

struct StartUp {
  std::unique_ptr<AppState> app;
  // What is wrong with the settings, one line for the user each; the program goes on with
  // the built-in value of every key concerned.
  std::vector<std::string> settings_problems;
};

// The start-up every front end shares, in the working directory: the output folder made and
// joined (cleared of an earlier run's failure list unless another run works there), the
// settings file read, the extra authorities loaded. Settings problems are also written to
// `err`. The state holds the folder's lock for the rest of the program.
StartUp start_up(std::ostream& err);

// Makes sure the output folder exists and joins the runs working there. The first of them
// deletes the failure list of an earlier run; a run that starts while another works there
// leaves the list alone and writes its records into it too. Never fails: the window must
// come up whatever the file system says.
OutputFolderLock prepare_output_folder(const std::filesystem::path& output_dir);

// The system's authorities plus the settings' extra file. A file that is missing, unreadable,
// too large, holds no PEM certificate or has a block that does not parse (which would make
// every https request fail) is added to `problems` and the system's are used alone.
TrustedAuthorities load_trust(const Settings& settings, std::vector<SettingsProblem>& problems);

}  // namespace varrowen
