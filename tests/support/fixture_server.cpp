#include "support/fixture_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/ascii.h"
#include "support/raw_query.h"
#include "support/temp_dir.h"
#include "support/test_authority.h"

namespace varrowen {

namespace {

// Clients under test keep their connections; a high count makes sure the server never closes
// one on its own, so connections() tells whether the client reused it.
constexpr size_t kKeepAliveRequests = 10000;
// Each open keep-alive connection holds one worker, and httplib's default of 8 would make a
// test with several clients wait for a free worker instead of being answered.
constexpr size_t kWorkers = 32;

// httplib files these under the request's headers itself; no client sent them.
bool added_by_httplib(const std::string& lower_name) {
  return lower_name == "remote_addr" || lower_name == "remote_port" || lower_name == "local_addr" ||
         lower_name == "local_port";
}

RecordedRequest record(const httplib::Request& req) {
  RecordedRequest recorded;
  recorded.path = req.path;
  // req.params is already decoded and sorted by name; the target is the line as sent.
  if (size_t mark = req.target.find('?'); mark != std::string::npos) {
    recorded.raw_query = req.target.substr(mark + 1);
  }
  recorded.query = parse_raw_query(recorded.raw_query);
  for (const auto& [name, value] : req.headers) {
    std::string key = ascii_lower(name);
    if (added_by_httplib(key)) continue;
    auto [slot, inserted] = recorded.headers.emplace(key, value);
    if (!inserted) slot->second += ", " + value;
  }
  recorded.remote_port = req.remote_port;
  return recorded;
}

// httplib's stop() closes only the listening socket, and its workers then wait out the keep-alive
// time-out on every connection a client still holds open. httplib hands out no accepted socket,
// so they are found among the process's descriptors by their local port and shut down, which
// ends each worker's wait at once.
void shut_down_accepted_sockets(int port) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    const std::string name = entry.path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET || ntohs(address.sin_port) != port) {
      continue;
    }
    length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace

struct FixtureServer::Impl {
  using Handler = std::function<FixtureReply(const RecordedRequest&)>;

  Scheme scheme = Scheme::https;
  std::optional<TempDir> dir;
  AuthorityFiles authority;
  std::unique_ptr<httplib::Server> server;
  int port = 0;
  std::string address;
  std::chrono::seconds keep_alive{};
  std::atomic<bool> listen_returned = false;
  std::thread listener;

  mutable std::mutex mutex;
  std::map<std::string, Handler> handlers;
  std::vector<RecordedRequest> requests;
  std::set<int> remote_ports;

  static bool has_header(const FixtureReply& reply, std::string_view name) {
    return std::any_of(reply.headers.begin(), reply.headers.end(),
                       [&](const auto& header) { return ascii_lower(header.first) == name; });
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded = record(req);
    Handler handler;
    {
      std::lock_guard lock(mutex);
      requests.push_back(recorded);
      remote_ports.insert(recorded.remote_port);
      if (auto found = handlers.find(recorded.path); found != handlers.end()) {
        handler = found->second;
      }
    }
    if (!handler) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    // Called without the lock: a handler may sleep to make a client time out, and other
    // requests must still be answered meanwhile.
    FixtureReply reply = handler(recorded);
    res.status = reply.status;
    if (reply.content_type.empty()) {
      res.body = std::move(reply.body);
    } else if (has_header(reply, "content-encoding")) {
      // The body is encoded already. httplib would compress a text body once more for a client
      // that accepts gzip, and its check of the type is case-sensitive while media types are
      // not: the same type with a capital first letter is sent as it is.
      std::string type = reply.content_type;
      type[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
      res.set_content(reply.body, type);
    } else {
      res.set_content(reply.body, reply.content_type);
    }
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  }

  void start() {
    if (!server->is_valid()) throw std::runtime_error("fixture server: bad certificate or key");
    server->new_task_queue = [] {
      // httplib takes ownership of the raw pointer it is handed.
      return std::make_unique<httplib::ThreadPool>(kWorkers).release();
    };
    server->set_keep_alive_max_count(kKeepAliveRequests);
    server->set_keep_alive_timeout(static_cast<time_t>(keep_alive.count()));
    // Replies go out in several writes; with Nagle's algorithm each later one waits for the
    // client's delayed acknowledgement, some 40 ms per request.
    server->set_tcp_nodelay(true);
    server->Get(".*",
                [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    port = server->bind_to_any_port(address);
    if (port <= 0) throw std::runtime_error("fixture server: cannot bind " + address);
    listener = std::thread([this] {
      server->listen_after_bind();
      listen_returned = true;
    });
    // stop() does nothing before the accept loop runs, so the destructor relies on this wait.
    while (!server->is_running() && !listen_returned) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server->is_running()) {
      listener.join();
      throw std::runtime_error("fixture server: listening failed");
    }
  }
};

FixtureServer::FixtureServer(Scheme scheme, std::chrono::seconds keep_alive, std::string address)
    : impl_(std::make_unique<Impl>()) {
  impl_->scheme = scheme;
  impl_->address = std::move(address);
  impl_->keep_alive = keep_alive;
  if (scheme != Scheme::http) {
    impl_->dir.emplace();
    impl_->authority = write_test_authority(
        impl_->dir->path(),
        scheme == Scheme::https ? ServerChain::with_authority : ServerChain::own_certificate_only);
    impl_->server = std::make_unique<httplib::SSLServer>(impl_->authority.server_cert.c_str(),
                                                         impl_->authority.server_key.c_str());
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  impl_->start();
}

// Waits for handlers still running: a handler that sleeps keeps the destructor waiting as long.
FixtureServer::~FixtureServer() {
  impl_->server->stop();
  shut_down_accepted_sockets(impl_->port);
  impl_->listener.join();
}

std::string FixtureServer::base_url() const {
  return std::string(impl_->scheme == Scheme::http ? "http" : "https") + "://" + impl_->address +
         ":" + std::to_string(impl_->port);
}

int FixtureServer::port() const {
  return impl_->port;
}

std::string FixtureServer::ca_file() const {
  return impl_->authority.ca_cert;
}

void FixtureServer::serve(const std::string& path, FixtureReply reply) {
  serve(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FixtureServer::serve(const std::string& path,
                          std::function<FixtureReply(const RecordedRequest&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers[path] = std::move(handler);
}

std::vector<RecordedRequest> FixtureServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

int FixtureServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(impl_->remote_ports.size());
}

}  // namespace varrowen
