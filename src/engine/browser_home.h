#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/temporary_items.h"

namespace varrowen {

// Where Debian's libnss3-tools puts the program that fills an NSS database.
inline constexpr const char* kCertutil = "/usr/bin/certutil";

// A browser's private home folder (mode 0700) under the temporary folder, beside its private
// profile, for the extra authorities: Chromium on Linux trusts the roots of the NSS database in
// its home ($HOME/.pki/nssdb), whatever chain a server sends, while a key it is only told to
// accept must be in the chain the server sends. Removed with all it holds when this goes away.
class BrowserHome {
 public:
  // None when there are no `authorities` (PEM, one certificate each): the browser keeps our
  // home. Otherwise the folder and its database trusting each of them; throws AttemptFailed
  // when certutil is missing or fails, std::system_error when no folder can be made.
  explicit BrowserHome(const std::vector<std::string>& authorities);

  // The "NAME=value" entries the browser is started with: its home, and where its fonts and
  // font settings are found as under ours. None without a home of its own.
  std::vector<std::string> environment() const;

  // Empty when there is none.
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TemporaryItem folder_;
};

}  // namespace varrowen
