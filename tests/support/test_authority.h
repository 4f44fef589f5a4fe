#pragma once

#include <filesystem>
#include <string>

namespace varrowen {

// PEM files of a throwaway certificate authority and of a server certificate it signed.
struct AuthorityFiles {
  std::string ca_cert;      // the authority alone, to hand to a client as its trust store
  std::string server_cert;  // the server certificate
  std::string server_key;   // its private key, unencrypted
};

// What the server presents: its certificate and the authority (as an inspecting proxy does), or
// its own certificate alone (as most servers do, the authority being the client's to know).
enum class ServerChain { with_authority, own_certificate_only };

// Makes a new authority and a server certificate for IP 127.0.0.1 and DNS localhost, valid from
// an hour ago for a day, and writes the three files into `dir`. Throws std::runtime_error when
// OpenSSL fails.
AuthorityFiles write_test_authority(const std::filesystem::path& dir,
                                    ServerChain chain = ServerChain::with_authority);

}  // namespace varrowen
