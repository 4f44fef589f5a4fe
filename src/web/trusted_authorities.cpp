#include "web/trusted_authorities.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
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

struct OpenSslFree {
  void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};
using PemBlocks = std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree>;

// libcurl reads a PEM bundle in memory with this same OpenSSL call and refuses the whole
// bundle when it fails or finds no certificate; reading the extra file alone the same way
// keeps one bad block from breaking every https request. Null when a block does not parse.
PemBlocks read_pem_blocks(const std::string& pem) {
  static_assert(kMaxCaBundleBytes <= INT_MAX);
  if (pem.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw std::bad_alloc();
  return PemBlocks(PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
}

// The base64 SHA-256 of the public key of every certificate among `blocks`.
std::vector<std::string> spki_pins_of(const PemBlocks& blocks) {
  std::vector<std::string> pins;
  for (int i = 0; i < sk_X509_INFO_num(blocks.get()); ++i) {
    X509* certificate = sk_X509_INFO_value(blocks.get(), i)->x509;
    if (certificate == nullptr) continue;
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(X509_get0_pubkey(certificate), &der);
    if (length <= 0) continue;
    const std::unique_ptr<unsigned char, OpenSslFree> owned(der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<std::size_t>(length), digest);
    unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int written = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    pins.emplace_back(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
  }
  return pins;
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
  const PemBlocks blocks = read_pem_blocks(pem);
  if (!blocks) throw UnusableAuthorityFile(Kind::bad_pem_block, {});
  bool has_certificate = false;
  for (int i = 0; i < sk_X509_INFO_num(blocks.get()); ++i)
    has_certificate = has_certificate || sk_X509_INFO_value(blocks.get(), i)->x509 != nullptr;
  if (!has_certificate) throw UnusableAuthorityFile(Kind::no_certificate, {});
  std::vector<std::string> pins = spki_pins_of(blocks);
  TrustedAuthorities trust;
  trust.bundle_ = std::make_shared<const std::string>(std::move(pem));
  trust.spki_pins_ = std::make_shared<const std::vector<std::string>>(std::move(pins));
  return trust;
}

std::vector<std::string> spki_sha256_base64(const std::string& pem) {
  if (pem.empty()) return {};
  const PemBlocks blocks = read_pem_blocks(pem);
  return blocks ? spki_pins_of(blocks) : std::vector<std::string>();
}

}  // namespace varrowen
