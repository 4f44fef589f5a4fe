/*
 * Makes a throwaway certificate authority and a localhost server certificate signed by it, and
 * writes them as PEM files. Keys come first, then the self-signed authority, then the server
 * certificate, which needs the authority's certificate for its issuer name and the authority's key
 * for its signature. OpenSSL objects are held in owning pointers, so an exception at any step
 * frees what was made. Failures end in fail(), which throws with OpenSSL's own reason.
 */
#include "support/test_authority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace varrowen {

namespace {

// Taking the free function as a template argument leaves the deleter without state, so each
// pointer type below frees with its matching OpenSSL call.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using NamePtr = std::unique_ptr<X509_NAME, Deleter<X509_NAME_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;

[[noreturn]] void fail(const std::string& what) {
  char text[256] = "no OpenSSL error queued";
  // Takes the earliest queued error. The queue is then cleared, so that a later failure in this
  // thread does not report a leftover.
  if (unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  throw std::runtime_error("test authority: " + what + ": " + text);
}

// For OpenSSL calls that return 1 on success; anything else, 0 or negative, throws.
void check(int ok, const char* what) {
  if (ok != 1) fail(what);
}

// P-256 keys are made in a millisecond, so every server can afford its own authority.
KeyPtr make_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("key generation");
  return key;
}

// A random serial, so two authorities made in one run never issue look-alike certificates.
void set_random_serial(X509* cert) {
  unsigned char bytes[16];
  check(RAND_bytes(bytes, sizeof bytes), "RAND_bytes");
  // BN_bin2bn reads the most significant byte first, so this clears the top bit of the 128: 0xff
  // becomes 0x7f.
  bytes[0] &= 0x7f;  // serials must be positive
  BnPtr number(BN_bin2bn(bytes, sizeof bytes, nullptr));
  // X509_get_serialNumber returns the certificate's own field, so the number is written straight
  // into it.
  if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert))) fail("serial");
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // The context tells the extension code which certificates to draw on: the subject for its key
  // hash, the issuer for the authority's key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509V3_set_ctx_nodb(&ctx);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext) fail(std::string("extension ") + value);
  // The position -1 appends; X509_add_ext stores a copy, so ext still frees its own.
  check(X509_add_ext(cert, ext.get(), -1), "X509_add_ext");
}

// A certificate for `key` named `common_name`, valid from an hour ago (clock skew between
// threads and hosts never matters then) for a day. Self-signed when issuer is null.
CertPtr make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key) {
  CertPtr cert(X509_new());
  if (!cert) fail("X509_new");
  check(X509_set_version(cert.get(), X509_VERSION_3), "X509_set_version");
  set_random_serial(cert.get());
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 60 * 60)) {
    fail("validity");
  }
  // Has to come before the extensions, as the "hash" identifier is computed from this key.
  check(X509_set_pubkey(cert.get(), key), "X509_set_pubkey");

  NamePtr name(X509_NAME_new());
  if (!name) fail("X509_NAME_new");
  check(X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Varrowen tests"), -1, -1,
                                   0),
        "O");
  check(X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0),
        "CN");
  check(X509_set_subject_name(cert.get(), name.get()), "X509_set_subject_name");
  // Without an issuer the certificate stands in for its own, so the calls below serve both kinds.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "X509_set_issuer_name");

  // The order matters for a self-signed certificate: "keyid:always" copies the issuer's subject
  // key identifier and fails if there is none, and here the issuer is the certificate itself.
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  // Only the authority may sign certificates; the server's is limited to TLS server use.
  if (issuer == nullptr) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }

  // Signing comes last because the signature covers all the fields above. X509_sign returns the
  // signature's size rather than 1, which is why check() is not used.
  if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    fail("X509_sign");
  }
  return cert;
}

BioPtr open_for_writing(const std::string& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "w"));
  if (!bio) fail("cannot write " + path);
  return bio;
}

void write_certs(const std::string& path, std::initializer_list<X509*> certs) {
  BioPtr bio = open_for_writing(path);
  // Written in the order given; a TLS chain file needs the server's own certificate first and its
  // issuer after it.
  for (X509* cert : certs) check(PEM_write_bio_X509(bio.get(), cert), "PEM_write_bio_X509");
}

void write_key(const std::string& path, EVP_PKEY* key) {
  BioPtr bio = open_for_writing(path);
  // No cipher and no passphrase: the key is stored unencrypted, so a server can load it without a
  // prompt.
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
        "PEM_write_bio_PrivateKey");
}

}  // namespace

AuthorityFiles write_test_authority(const std::filesystem::path& dir, ServerChain chain) {
  KeyPtr ca_key = make_key();
  CertPtr ca_cert = make_cert(ca_key.get(), "Varrowen test authority", nullptr, nullptr);
  KeyPtr server_key = make_key();
  CertPtr server_cert = make_cert(server_key.get(), "localhost", ca_cert.get(), ca_key.get());

  AuthorityFiles files{(dir / "ca.pem").string(), (dir / "server.pem").string(),
                       (dir / "server.key").string()};
  // The authority's certificate gets a file of its own for clients to trust; its private key is
  // never written and is gone when this function returns.
  write_certs(files.ca_cert, {ca_cert.get()});
  if (chain == ServerChain::with_authority) {
    write_certs(files.server_cert, {server_cert.get(), ca_cert.get()});
  } else {
    write_certs(files.server_cert, {server_cert.get()});
  }
  write_key(files.server_key, server_key.get());
  return files;
}

}  // namespace varrowen
