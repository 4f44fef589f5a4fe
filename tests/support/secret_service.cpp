#include "support/secret_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace varrowen {

SecretService::SecretService(int port, const std::string& on)
    : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      wake_(::eventfd(0, EFD_CLOEXEC)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (inet_pton(AF_INET, on.c_str(), &address.sin_addr) != 1)
    throw std::runtime_error("secret service: no address " + on);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  if (!listener_ || !wake_ ||
      ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 64) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("secret service: cannot listen on " + on);
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

SecretService::~SecretService() {
  const std::uint64_t one = 1;
  if (::write(wake_.get(), &one, sizeof one) < 0) {
    // Cannot fail on a fresh eventfd.
  }
  thread_.join();
}

void SecretService::serve() {
  const std::string body = kSecretWord;
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nAccess-Control-Allow-Origin: *\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  for (;;) {
    pollfd polled[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(polled, 2, -1) <= 0 || polled[1].revents != 0) return;
    const UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) continue;
    ++connections_;
    // Whatever was asked, within a second, then the answer.
    pollfd readable{client.get(), POLLIN, 0};
    std::array<char, 4096> request{};
    if (::poll(&readable, 1, 1000) > 0) {
      if (::recv(client.get(), request.data(), request.size(), 0) < 0) continue;
    }
    if (::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL) < 0) continue;
  }
}

SiteBesideSecret open_site_beside_secret(const std::string& address) {
  constexpr int kTries = 20;
  for (int tried = 1;; ++tried) {
    auto site = std::make_unique<FixtureServer>(FixtureServer::Scheme::http,
                                                std::chrono::seconds(3), address);
    const int port = site->port();
    try {
      return {std::move(site), std::make_unique<SecretService>(port)};
    } catch (const std::runtime_error&) {
      if (tried == kTries) throw;
    }
  }
}

}  // namespace varrowen
