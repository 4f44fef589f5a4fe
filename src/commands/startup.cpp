#include "commands/startup.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/file_reading.h"
#include "core/program_files.h"

namespace {

std::filesystem::path path_of(std::string_view name) {
  return std::string(name);
}

using Problem = std::optional<std::string>;

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoStackFree {
  void operator()(STACK_OF(X509_INFO) * infos) const {
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
  }
};

// libcurl reads a PEM bundle in memory with this same OpenSSL call and refuses the whole
// bundle when it fails or finds no certificate; checking the extra file alone the same way
// keeps one bad block from breaking every https request.
Problem pem_problem(const std::string& pem) {
  if (pem.size() > static_cast<size_t>(INT_MAX)) return "太大";
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw std::bad_alloc();
  std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> infos(
      PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
  if (!infos) return "含有无法解析的 PEM 块";
  int certificates = 0;
  for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i)
    if (sk_X509_INFO_value(infos.get(), i)->x509) ++certificates;
  if (certificates == 0) return "不是含有证书的 PEM 文件";
  return std::nullopt;
}

// The extra file's text, or what keeps it from being used.
Problem read_bundle(const std::string& file, std::string& text) {
  auto read = read_plain_file(file, kMaxCaBundleBytes);
  if (const auto* refused = std::get_if<FileRefusal>(&read)) {
    switch (refused->kind) {
      case FileRefusal::Kind::missing:
        return "不存在";
      case FileRefusal::Kind::not_plain_file:
        return "不是普通文件";
      case FileRefusal::Kind::too_large:
        return "超过 16 MiB";
      case FileRefusal::Kind::unreadable:
        break;
    }
    return refused->detail.empty() ? "无法读取" : "无法读取（" + refused->detail + "）";
  }
  text = std::move(std::get<std::string>(read));
  return pem_problem(text);
}

}  // namespace

StartUp start_up(std::ostream& err) {
  // err_sum starts at 0 with the state's failure list.
  const std::filesystem::path output_dir = path_of(kOutputDirName);
  OutputFolderLock folder_lock = prepare_output_folder(output_dir);
  SettingsRead read = read_settings_file(path_of(kSettingsFileName));
  TrustedAuthorities trust = load_trust(read.settings, read.problems);
  StartUp started;
  for (const SettingsProblem& problem : read.problems) {
    started.settings_problems.push_back(settings_problem_line(kSettingsFileName, problem));
    err << started.settings_problems.back() << std::endl;
  }
  started.app = std::make_unique<AppState>(std::move(read.settings), std::move(trust), output_dir);
  started.app->folder_lock = std::move(folder_lock);
  return started;
}

OutputFolderLock prepare_output_folder(const std::filesystem::path& output_dir) {
  std::error_code ignored;
  std::filesystem::create_directory(output_dir, ignored);
  return OutputFolderLock::join(output_dir, [&output_dir] {
    std::error_code not_there;
    std::filesystem::remove(output_dir / path_of(kFailureListName), not_there);
  });
}

TrustedAuthorities load_trust(const Settings& settings, std::vector<SettingsProblem>& problems) {
  if (settings.ca_bundle.empty()) return {};
  std::string pem;
  Problem problem = read_bundle(settings.ca_bundle, pem);
  if (!problem) {
    try {
      return TrustedAuthorities::with_extra_file(settings.ca_bundle);
    } catch (const std::exception& e) {
      problem = std::string("无法读取（") + e.what() + "）";
    }
  }
  problems.push_back(
      {0, "network", "ca_bundle",
       "指定的证书文件“" + settings.ca_bundle + "”" + *problem + "，只使用系统自带的证书机构。"});
  return {};
}
