#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.h"
#include "support/fixture_server.h"
#include "support/own_address.h"

namespace varrowen {

// A service on this machine that a page on the internet must never reach: it listens on
// 127.0.0.1 (or the addresses given, all on one port), accepts any connection (plain HTTP, a
// WebSocket handshake, a POST), counts it, and answers with kSecretWord, readable by any origin.
class SecretService {
 public:
  static constexpr const char* kSecretWord = "LoopbackSecret7Q";

  // `port` 0: one the system chooses. Throws std::runtime_error when it cannot listen.
  explicit SecretService(int port = 0, const std::vector<std::string>& addresses = {"127.0.0.1"});
  ~SecretService();
  SecretService(const SecretService&) = delete;
  SecretService& operator=(const SecretService&) = delete;

  int port() const { return port_; }
  // Connections accepted so far.
  int connections() const { return connections_.load(); }

 private:
  void serve();

  std::vector<UniqueFd> listeners_;
  UniqueFd wake_;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A plain http site on `address` (one the tests take for the internet) and the secret service on
// the same port of 127.0.0.1, where the site's name would lead at its next lookup. That port may
// be another test's on 127.0.0.1 at the moment: the pair is opened again until both have it.
struct SiteBesideSecret {
  std::unique_ptr<FixtureServer> site;
  std::unique_ptr<SecretService> secret;
};
// `secret_addresses`: where the secret service listens besides.
SiteBesideSecret open_site_beside_secret(const std::string& address,
                                         const std::vector<std::string>& secret_addresses = {
                                             "127.0.0.1"});

}  // namespace varrowen
