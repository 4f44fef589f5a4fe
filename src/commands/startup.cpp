/*
 * Brings the program up in its working directory and gathers what went wrong on the way as lines
 * for the user. The output folder comes first, then the settings, then the certificate authorities
 * those settings name. Problems from the last two steps share one list, which is reported before
 * the settings move into the state.
 */
#include "commands/startup.h"

#include <ostream>
#include <string>
#include <system_error>

#include "core/byte_count.h"
#include "core/program_files.h"

namespace varrowen {

namespace {

std::filesystem::path path_of(std::string_view name) {
  return std::string(name);
}

// What keeps the extra file from being used, for the user.
std::string authority_file_problem(const UnusableAuthorityFile& unusable) {
  using Kind = UnusableAuthorityFile::Kind;
  switch (unusable.kind()) {
    case Kind::missing:
      return "不存在";
    case Kind::not_plain_file:
      return "不是普通文件";
    case Kind::too_large:
      return "超过 " + describe_bytes(kMaxCaBundleBytes);
    case Kind::bad_pem_block:
      return "含有无法解析的 PEM 块";
    case Kind::no_certificate:
      return "不是含有证书的 PEM 文件";
    case Kind::unreadable:
      // Leaves the switch for the shared return below, which adds the system's detail when there
      // is one.
      break;
  }
  return unusable.detail().empty() ? "无法读取" : "无法读取（" + unusable.detail() + "）";
}

}  // namespace

StartUp start_up(std::ostream& err) {
  // err_sum starts at 0 with the state's failure list.
  const std::filesystem::path output_dir = path_of(kOutputDirName);
  OutputFolderLock folder_lock = prepare_output_folder(output_dir);
  SettingsRead read = read_settings_file(path_of(kSettingsFileName));
  // Must come before the loop, since it may add to read.problems, and before read.settings is
  // moved from.
  TrustedAuthorities trust = load_trust(read.settings, read.problems);
  StartUp started;
  for (const SettingsProblem& problem : read.problems) {
    started.settings_problems.push_back(settings_problem_line(kSettingsFileName, problem));
    err << started.settings_problems.back() << std::endl;
  }
  started.app = std::make_unique<AppState>(std::move(read.settings), std::move(trust), output_dir);
  // Moved into the state so that the lock lives as long as the state does, not just until this
  // function returns.
  started.app->folder_lock = std::move(folder_lock);
  return started;
}

OutputFolderLock prepare_output_folder(const std::filesystem::path& output_dir) {
  std::error_code ignored;
  // The error is dropped because an existing folder is fine and a failure here must not stop the
  // start-up.
  std::filesystem::create_directory(output_dir, ignored);
  return OutputFolderLock::join(output_dir, [&output_dir] {
    std::error_code not_there;
    std::filesystem::remove(output_dir / path_of(kFailureListName), not_there);
  });
}

TrustedAuthorities load_trust(const Settings& settings, std::vector<SettingsProblem>& problems) {
  if (settings.ca_bundle.empty()) return {};
  try {
    return TrustedAuthorities::with_extra_file(path_of(settings.ca_bundle));
  } catch (const UnusableAuthorityFile& unusable) {
    problems.push_back({0, "network", "ca_bundle",
                        "指定的证书文件“" + settings.ca_bundle + "”" +
                            authority_file_problem(unusable) + "，只使用系统自带的证书机构。"});
  }
  return {};
}

}  // namespace varrowen
