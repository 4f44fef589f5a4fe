/*
 * Loads extra certificate authorities from a PEM file and splits PEM text into single
 * certificates. with_extra_file goes through a bounded read, a parse, a search for a certificate
 * and the split, and a refusal at the first three throws UnusableAuthorityFile with its own kind.
 * pem_certificates shares the parse and the split but answers unparsable text with an empty list.
 * The results are held through shared pointers to const data, so copies of a TrustedAuthorities
 * share them.
 */
#include "web/trusted_authorities.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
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
// Frees the entries along with the stack, so an X509 pointer taken from it is borrowed and ends
// with the PemBlocks.
struct InfoStackFree {
  void operator()(STACK_OF(X509_INFO) * infos) const {
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
  }
};

using PemBlocks = std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree>;

// libcurl reads a PEM bundle in memory with this same OpenSSL call and refuses the whole
// bundle when it fails or finds no certificate; reading the extra file alone the same way
// keeps one bad block from breaking every https request. Null when a block does not parse.
PemBlocks read_pem_blocks(const std::string& pem) {
  // BIO_new_mem_buf takes its length as an int. The assertion covers text read from a file under
  // the limit; the test below covers pem_certificates, whose text has no bound.
  static_assert(kMaxCaBundleBytes <= INT_MAX);
  if (pem.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  // The BIO reads from `pem` without copying it, so the string must outlive the parse, as it does
  // here.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw std::bad_alloc();
  return PemBlocks(PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
}

// Every certificate among `blocks`, each as a PEM block of its own.
std::vector<std::string> certificates_of(const PemBlocks& blocks) {
  std::vector<std::string> certificates;
  for (int i = 0; i < sk_X509_INFO_num(blocks.get()); ++i) {
    X509* certificate = sk_X509_INFO_value(blocks.get(), i)->x509;
    // An entry may hold a key or a revocation list and no certificate.
    if (certificate == nullptr) continue;
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) throw std::bad_alloc();
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the text is copied out before the BIO is freed
    // at the end of this round.
    const long length = BIO_get_mem_data(bio.get(), &data);
    if (length > 0) certificates.emplace_back(data, static_cast<std::size_t>(length));
  }
  return certificates;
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
      // Leaves the switch for the return below, which also serves a value outside the enumeration.
      break;
  }
  return Kind::unreadable;
}

}  // namespace

// The base class is initialised first, so the message reads `detail` before the last initialiser
// moves it away. An empty detail leaves out the colon as well.
UnusableAuthorityFile::UnusableAuthorityFile(Kind kind, std::string detail)
    : std::runtime_error("the file of extra authorities cannot be used" +
                         (detail.empty() ? std::string() : ": " + detail)),
      kind_(kind),
      detail_(std::move(detail)) {}

TrustedAuthorities TrustedAuthorities::with_extra_file(const std::filesystem::path& pem_file) {
  auto read = read_plain_file(pem_file, kMaxCaBundleBytes);
  if (const auto* refused = std::get_if<FileRefusal>(&read))
    throw UnusableAuthorityFile(refusal_kind(refused->kind), refused->detail);
  // A reference into the variant, which lets the text be moved into the bundle below once parsing
  // is done with it.
  std::string& pem = std::get<std::string>(read);
  const PemBlocks blocks = read_pem_blocks(pem);
  // Null means a block failed to parse; text that parses but has no certificate is told apart
  // further down.
  if (!blocks) throw UnusableAuthorityFile(Kind::bad_pem_block, {});
  bool has_certificate = false;
  for (int i = 0; i < sk_X509_INFO_num(blocks.get()); ++i)
    has_certificate = has_certificate || sk_X509_INFO_value(blocks.get(), i)->x509 != nullptr;
  if (!has_certificate) throw UnusableAuthorityFile(Kind::no_certificate, {});
  std::vector<std::string> certificates = certificates_of(blocks);
  TrustedAuthorities trust;
  trust.bundle_ = std::make_shared<const std::string>(std::move(pem));
  trust.certificates_ = std::make_shared<const std::vector<std::string>>(std::move(certificates));
  return trust;
}

std::vector<std::string> pem_certificates(const std::string& pem) {
  if (pem.empty()) return {};
  const PemBlocks blocks = read_pem_blocks(pem);
  return blocks ? certificates_of(blocks) : std::vector<std::string>();
}

}  // namespace varrowen
