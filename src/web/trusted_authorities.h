#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace varrowen {

// The largest file of extra authorities read; far beyond any real bundle (Debian's whole one
// is some 200 KiB).
inline constexpr std::size_t kMaxCaBundleBytes = 16 * 1024 * 1024;

// Why a file of extra authorities is not used.
class UnusableAuthorityFile : public std::runtime_error {
 public:
  enum class Kind {
    missing,
    unreadable,
    not_plain_file,
    too_large,       // over kMaxCaBundleBytes
    bad_pem_block,   // a block libcurl could not parse, which would fail every https request
    no_certificate,  // PEM, but not one certificate in it
  };
  UnusableAuthorityFile(Kind kind, std::string detail);
  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }  // the system's words, or empty

 private:
  Kind kind_;
  std::string detail_;
};

// The authorities that server certificates are checked against: the system's, plus an
// optional PEM file of extra ones (a company proxy, a test authority).
class TrustedAuthorities {
 public:
  TrustedAuthorities() = default;  // the system's alone
  // The system's plus those of `pem_file`, read once: the bytes checked are the bytes used.
  // Throws UnusableAuthorityFile when the file cannot be used.
  static TrustedAuthorities with_extra_file(const std::filesystem::path& pem_file);
  // The extra authorities (PEM), trusted beside the system's; empty when there are none.
  const std::string& pem_bundle() const { return *bundle_; }
  // Its certificates, each as a PEM block of its own, from the same reading of the file.
  const std::vector<std::string>& certificates() const { return *certificates_; }

 private:
  std::shared_ptr<const std::string> bundle_ = std::make_shared<const std::string>();
  std::shared_ptr<const std::vector<std::string>> certificates_ =
      std::make_shared<const std::vector<std::string>>();
};

// Each certificate of the PEM text `pem` as a PEM block of its own, as certificates() gives
// them. Nothing when a block does not parse.
std::vector<std::string> pem_certificates(const std::string& pem);

}  // namespace varrowen
