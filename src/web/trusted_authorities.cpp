#include "web/trusted_authorities.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <new>
#include <optional>
#include <variant>

#include "core/file_reading.h"

namespace varrowen {

namespace {

using Kind = UnusableAuthorityFile::Kind;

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
std::optional<Kind> pem_problem(const std::string& pem) {
  static_assert(kMaxCaBundleBytes <= INT_MAX);
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw std::bad_alloc();
  std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> infos(
      PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
  if (!infos) return Kind::bad_pem_block;
  for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i)
    if (sk_X509_INFO_value(infos.get(), i)->x509) return std::nullopt;
  return Kind::no_certificate;
}

Kind refusal_kind(FileRefusal::Kind kind) {
  switch (kind) {
    case FileRefusal::Kind::missing:
      return Kind::missing;
    case FileRefusal::Kind::not_plain_file:
      return Kind::not_plain_file;
    case FileRefusal::Kind::too_large:
      return Kind::too_large;
    case FileRefusal::Kind::unreadable:
      break;
  }
  return Kind::unreadable;
}

}  // namespace

UnusableAuthorityFile::UnusableAuthorityFile(Kind kind, std::string detail)
    : std::runtime_error("the file of extra authorities cannot be used" +
                         (detail.empty() ? std::string() : ": " + detail)),
      kind_(kind),
      detail_(std::move(detail)) {}

TrustedAuthorities TrustedAuthorities::with_extra_file(const std::filesystem::path& pem_file) {
  auto read = read_plain_file(pem_file, kMaxCaBundleBytes);
  if (const auto* refused = std::get_if<FileRefusal>(&read))
    throw UnusableAuthorityFile(refusal_kind(refused->kind), refused->detail);
  std::string& pem = std::get<std::string>(read);
  if (const std::optional<Kind> problem = pem_problem(pem))
    throw UnusableAuthorityFile(*problem, {});
  TrustedAuthorities trust;
  trust.bundle_ = std::make_shared<const std::string>(std::move(pem));
  return trust;
}

}  // namespace varrowen
