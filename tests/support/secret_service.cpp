/*
 * Runs a small HTTP responder on its own thread, and can pair it with a fixture site on the same
 * port number. The constructor has all its listeners open before the thread starts, so callers can
 * connect as soon as they hold the object. The thread serves one client at a time with the same
 * prepared reply until the destructor writes to the eventfd and joins it.
 */
#include "support/secret_service.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace varrowen {

SecretService::SecretService(int port, const std::vector<std::string>& addresses)
    : wake_(::eventfd(0, EFD_CLOEXEC)), port_(port) {
  // With port 0 the first bind gets a port from the system, say 40123; getsockname reads it back,
  // and the next address then binds 40123 too.
  for (const std::string& text : addresses) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    socklen_t length = sizeof address;
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener || !wake_ || inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 64) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("secret service: cannot listen on " + text);
    }
    port_ = ntohs(address.sin_port);  // the others on the first one's
    listeners_.push_back(std::move(listener));
  }
  thread_ = std::thread([this] { serve(); });
}

SecretService::~SecretService() {
  const std::uint64_t one = 1;
  if (::write(wake_.get(), &one, sizeof one) < 0) {
    // Cannot fail on a fresh eventfd.
  }
  // Members are destroyed after this body, so the descriptors stay open until the thread has
  // stopped polling them.
  thread_.join();
}

void SecretService::serve() {
  const std::string body = kSecretWord;
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nAccess-Control-Allow-Origin: *\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  std::vector<pollfd> polled(listeners_.size() + 1);
  for (;;) {
    for (std::size_t i = 0; i < listeners_.size(); ++i)
      polled[i] = {listeners_[i].get(), POLLIN, 0};
    polled.back() = {wake_.get(), POLLIN, 0};
    if (::poll(polled.data(), polled.size(), -1) <= 0 || polled.back().revents != 0) return;
    const auto ready =
        std::find_if(polled.begin(), polled.end(), [](const pollfd& p) { return p.revents != 0; });
    const UniqueFd client(::accept4(ready->fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) continue;
    ++connections_;
    // Whatever was asked, within a second, then the answer.
    pollfd readable{client.get(), POLLIN, 0};
    std::array<char, 4096> request{};
    // A client that stays silent is still answered after 1000 ms; meanwhile new ones wait in the
    // listen backlog.
    if (::poll(&readable, 1, 1000) > 0) {
      if (::recv(client.get(), request.data(), request.size(), 0) < 0) continue;
    }
    // MSG_NOSIGNAL turns a hung-up client into an error here instead of a SIGPIPE that would end
    // the test program.
    if (::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL) < 0) continue;
  }
}

SiteBesideSecret open_site_beside_secret(const std::string& address,
                                         const std::vector<std::string>& secret_addresses) {
  constexpr int kTries = 20;
  for (int tried = 1;; ++tried) {
    auto site = std::make_unique<FixtureServer>(FixtureServer::Scheme::http,
                                                std::chrono::seconds(3), address);
    const int port = site->port();
    try {
      // If the port is taken on a secret address, the constructor throws, this round's site is
      // closed and the next round opens another. The 20th failure goes to the caller.
      return {std::move(site), std::make_unique<SecretService>(port, secret_addresses)};
    } catch (const std::runtime_error&) {
      if (tried == kTries) throw;
    }
  }
}

}  // namespace varrowen
