#include "web/local_network.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/ascii.h"
#include "web/curl_handles.h"
#include "web/own_addresses.h"
#include "web/socket_address.h"

namespace varrowen {

namespace {

// A resolution and a host's answer are bounded: a slow name server must not hold up a page.
constexpr std::chrono::milliseconds kResolveBound{5000};
// Hosts a page may ask for, past which every new one is refused rather than remembered.
constexpr std::size_t kMaxHosts = 4096;

bool ipv4_is_local(std::uint32_t a) {  // host byte order
  auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x00000000, 8) ||   // "this network", 0.0.0.0 reaches this machine
         in(0x7F000000, 8) ||   // loopback
         in(0x0A000000, 8) ||   // private
         in(0xAC100000, 12) ||  // private
         in(0xC0A80000, 16) ||  // private
         in(0xA9FE0000, 16) ||  // link-local
         in(0x64400000, 10) ||  // shared (carrier-grade NAT)
         in(0xE0000000, 4) ||   // multicast
         in(0xF0000000, 4);     // reserved, and the broadcast address
}

bool ipv6_is_local(const in6_addr& a) {
  const unsigned char* b = a.s6_addr;
  static const unsigned char zeros[16] = {};
  if (std::memcmp(b, zeros, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
  if ((b[0] & 0xFE) == 0xFC) return true;                                         // unique local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;                         // link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;                         // site-local
  if (b[0] == 0xFF) return true;                                                  // multicast
  // IPv4-mapped, -compatible and NAT64 addresses lead where their IPv4 address leads.
  in_addr v4{};
  if (embedded_ipv4(a, v4)) return ipv4_is_local(ntohl(v4.s_addr));
  return false;
}

}  // namespace

bool address_is_local(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    if (ipv4_is_local(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr)))
      return true;
  } else if (address->sa_family == AF_INET6) {
    if (ipv6_is_local(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)) return true;
  } else {
    return false;
  }
  return is_own_address(address);
}

namespace {

// One name lookup running in glibc's resolver threads.
struct Lookup {
  std::string name;
  addrinfo hints{};
  gaicb request{};
};

// Cancels a lookup still running when it goes away. One that cannot be cancelled any more is
// left to finish on its own (its result is written into it), rather than waited for without
// a bound: it is given up, a few bytes, and never freed.
class LookupOwner {
 public:
  explicit LookupOwner(std::unique_ptr<Lookup> lookup) : lookup_(std::move(lookup)) {}
  LookupOwner(const LookupOwner&) = delete;
  LookupOwner& operator=(const LookupOwner&) = delete;
  ~LookupOwner() {
    if (!started) return;
    if (gai_error(&lookup_->request) == EAI_INPROGRESS &&
        gai_cancel(&lookup_->request) == EAI_NOTCANCELED) {
      static_cast<void>(lookup_.release());
      return;
    }
    if (lookup_->request.ar_result != nullptr) freeaddrinfo(lookup_->request.ar_result);
  }
  Lookup& operator*() const { return *lookup_; }
  bool started = false;

 private:
  std::unique_ptr<Lookup> lookup_;
};

}  // namespace

std::string host_of(const std::string& url) {
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  char* raw = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK) return {};
  const CurlString host(raw);
  return ascii_lower(host.get());
}

HostReach reach_of_host(const std::string& given, const NameResolver& resolve) {
  std::string host = ascii_lower(given);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return HostReach::unknown;
  if (host == "localhost" || host.ends_with(".localhost")) return HostReach::local;
  if (const auto address = parse_address(host, 0))
    return address_is_local(address->get()) ? HostReach::local : HostReach::elsewhere;
  return resolve(host);
}

AddressJudge::AddressJudge(const std::vector<std::string>& public_addresses) {
  for (const std::string& address : public_addresses)
    public_addresses_.push_back(written_out(address));
}

bool AddressJudge::is_local(const std::string& address) const {
  const auto parsed = parse_address(address, 0);
  if (!parsed) return true;  // what is no address at all is taken for a local one
  if (!public_addresses_.empty() &&
      std::find(public_addresses_.begin(), public_addresses_.end(), written_out(parsed->get())) !=
          public_addresses_.end())
    return false;
  return address_is_local(parsed->get());
}

HostReach AddressJudge::reach_of(const std::vector<std::string>& addresses) const {
  const auto local = static_cast<std::size_t>(std::count_if(
      addresses.begin(), addresses.end(), [this](const std::string& a) { return is_local(a); }));
  if (addresses.empty()) return HostReach::unknown;
  if (local == addresses.size()) return HostReach::local;
  return local == 0 ? HostReach::elsewhere : HostReach::both;
}

NameResolver reach_by_addresses(AddressResolver resolve) {
  return [resolve = std::move(resolve)](const std::string& name) {
    return AddressJudge().reach_of(resolve(name));
  };
}

HostReach resolve_with_system(const std::string& name, std::chrono::milliseconds bound) {
  // Looked up without blocking, and waited for at most `bound`.
  auto made = std::make_unique<Lookup>();
  made->name = name;
  made->hints.ai_socktype = SOCK_STREAM;
  made->request.ar_name = made->name.c_str();
  made->request.ar_request = &made->hints;
  LookupOwner lookup(std::move(made));
  gaicb* list[] = {&(*lookup).request};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) return HostReach::local;
  lookup.started = true;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound);
  const timespec wait{static_cast<time_t>(seconds.count()),
                      static_cast<long>((bound - seconds).count()) * 1000000L};
  const gaicb* waited[] = {&(*lookup).request};
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (gai_error(&(*lookup).request) == EAI_INPROGRESS &&
         std::chrono::steady_clock::now() < deadline) {
    gai_suspend(waited, 1, &wait);  // returns early on a signal
  }
  const int result = gai_error(&(*lookup).request);
  if (result == EAI_NONAME || result == EAI_NODATA) return HostReach::unknown;
  if (result != 0) return HostReach::local;  // not known in time: refused
  std::vector<std::string> addresses;
  for (const addrinfo* a = (*lookup).request.ar_result; a != nullptr; a = a->ai_next)
    addresses.push_back(written_out(a->ai_addr));
  return AddressJudge().reach_of(addresses);
}

LocalNetworkGuard::LocalNetworkGuard(const std::string& page_url, MayBeLocal may_be_local,
                                     NameResolver resolve)
    : resolve_(
          resolve
              ? std::move(resolve)
              : [](const std::string& name) { return resolve_with_system(name, kResolveBound); }),
      page_host_(host_of(page_url)),
      page_is_local_(may_be_local == MayBeLocal::yes &&
                     reach_of_host(page_host_, resolve_) == HostReach::local) {}

bool LocalNetworkGuard::allows(const std::string& url) {
  if (page_is_local_) return true;
  const std::string host = host_of(url);
  // Requests without a host (data:, blob:) stay inside the browser.
  if (host.empty()) return url.starts_with("data:") || url.starts_with("blob:");
  if (const auto known = allowed_hosts_.find(host); known != allowed_hosts_.end())
    return known->second;
  const HostReach reach = reach_of_host(host, resolve_);
  const bool allowed = reach == HostReach::elsewhere || reach == HostReach::unknown ||
                       (reach == HostReach::both && host == page_host_);
  if (allowed_hosts_.size() < kMaxHosts) allowed_hosts_.emplace(host, allowed);
  return allowed;
}

}  // namespace varrowen
