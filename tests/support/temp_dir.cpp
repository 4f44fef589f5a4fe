#include "support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace varrowen {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varrowen-test-XXXXXX").string();
  // mkdtemp makes the directory mode 0700, so private keys written here stay private.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;  // a destructor must not throw; a leftover temp dir is harmless
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace varrowen
