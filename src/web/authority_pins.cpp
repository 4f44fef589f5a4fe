/*
 * Computes public key pins from a PEM bundle: for each certificate, the base64 form of the SHA-256
 * hash of its encoded public key. Pins come in the bundle's order, repeats included. Text that
 * cannot be read as PEM gives an empty list, while a failed BIO allocation throws.
 */
#include "web/authority_pins.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

namespace varrowen {

namespace {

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

}  // namespace

std::vector<std::string> spki_sha256_base64(const std::string& pem) {
  std::vector<std::string> pins;
  // The BIO takes its length as an int, so a longer text is turned away before the cast.
  if (pem.empty() || pem.size() > static_cast<std::size_t>(INT_MAX)) return pins;
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw std::bad_alloc();
  std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> infos(
      PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
  if (!infos) return pins;
  for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
    X509* certificate = sk_X509_INFO_value(infos.get(), i)->x509;
    // An entry may hold only a key or a revocation list.
    if (certificate == nullptr) continue;
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer itself, hence the owner below.
    const int length = i2d_PUBKEY(X509_get0_pubkey(certificate), &der);
    if (length <= 0) continue;
    const std::unique_ptr<unsigned char, OpenSslFree> owned(der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<std::size_t>(length), digest);
    // Base64 turns 32 bytes into 44 characters; the extra byte holds the terminating zero, which
    // the returned length leaves out.
    unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int written = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    pins.emplace_back(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
  }
  return pins;
}

}  // namespace varrowen
