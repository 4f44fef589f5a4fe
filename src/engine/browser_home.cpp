#include "engine/browser_home.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "engine/attempt_failed.h"
#include "process/child_ended.h"
#include "process/child_process.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// certutil makes or fills a small database in well under a second; past this it is stuck.
constexpr std::chrono::seconds kCertutilLimit{30};

void run_certutil(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {kCertutil};
  command.insert(command.end(), arguments.begin(), arguments.end());
  SpawnOptions options;
  options.capture_stderr = true;
  ChildProcess child = ChildProcess::spawn(command, options);
  const std::optional<int> status = child.wait_for(kCertutilLimit);
  if (status == 0) return;
  if (!status) child.kill();
  throw AttemptFailed("the browser's certificate database could not be made (certutil " +
                      how_child_ended(status, child.stderr_tail()) + ")");
}

}  // namespace

BrowserHome::BrowserHome(const std::vector<std::string>& authorities) {
  if (authorities.empty()) return;
  // Asked before the folder is made, so a missing program leaves nothing to remove.
  if (access(kCertutil, X_OK) != 0) {
    throw AttemptFailed(std::string("the extra authorities need ") + kCertutil +
                        " (libnss3-tools), which is missing");
  }
  folder_ = temporary_items().make_folder("varrowen-home-XXXXXX");
  const fs::path database = folder_.path() / ".pki" / "nssdb";
  fs::create_directories(database);
  fs::permissions(folder_.path() / ".pki", fs::perms::owner_all);
  fs::permissions(database, fs::perms::owner_all);
  const std::string where = "sql:" + database.string();
  // Creates the database, which must exist before certificates are added; the empty password keeps
  // certutil from prompting for one.
  run_certutil({"-N", "-d", where, "--empty-password"});
  const fs::path file = folder_.path() / "authority.pem";
  for (std::size_t i = 0; i < authorities.size(); ++i) {
    // The database takes a certificate once: a second time it would refuse it.
    if (std::find(authorities.begin(), authorities.begin() + static_cast<std::ptrdiff_t>(i),
                  authorities[i]) != authorities.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;
    }
    {
      // The same file serves each certificate in turn; truncating it keeps the tail of a longer
      // one from staying behind a shorter one.
      std::ofstream out(file, std::ios::trunc);
      out << authorities[i];
      // Flushed and checked before certutil reads the file, so that a full disk is reported as a
      // failed write.
      if (!out.flush()) throw AttemptFailed("cannot write " + file.string());
    }
    // "C,," trusts the authority for TLS servers only, not for mail or code signing. Numbers
    // follow the list, so A, A, B are named 1 and 3.
    run_certutil({"-A", "-d", where, "-n", "varrowen authority " + std::to_string(i + 1), "-t",
                  "C,,", "-a", "-i", file.string()});
  }
  fs::remove(file);
}

std::vector<std::string> BrowserHome::environment() const {
  if (folder_.path().empty()) return {};
  std::vector<std::string> entries = {"HOME=" + folder_.path().string()};
  // Fonts and font settings of our own home (fontconfig finds them through these), unless
  // they are set already and so inherited as they are.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    // A variable that is set but empty counts as set.
    if (std::getenv("XDG_CONFIG_HOME") == nullptr)
      entries.push_back("XDG_CONFIG_HOME=" + std::string(home) + "/.config");
    if (std::getenv("XDG_DATA_HOME") == nullptr)
      entries.push_back("XDG_DATA_HOME=" + std::string(home) + "/.local/share");
  }
  return entries;
}

}  // namespace varrowen
