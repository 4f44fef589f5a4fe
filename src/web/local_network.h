#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace varrowen {

// Where a host leads: this machine or a private network (loopback, link-local, private and
// shared address ranges, "localhost"), elsewhere, or unknown (a name that does not resolve).
enum class HostReach { local, elsewhere, unknown };

// Where a name (not an address, not "localhost") leads.
using NameResolver = std::function<HostReach(const std::string& name)>;

// The system's resolver (getaddrinfo), waited for at most `bound`: a name is local when any of
// its addresses is, unknown when it does not exist, and local too when it is not resolved in
// time (the safe side).
HostReach resolve_with_system(const std::string& name, std::chrono::milliseconds bound);

// The reach of `host` (as in an address: a name, an IPv4 address or a bracketed IPv6 one);
// names other than "localhost" go to `resolve`.
HostReach reach_of_host(const std::string& host, const NameResolver& resolve);

// The host of an absolute address, lower-cased; empty when it has none.
std::string host_of(const std::string& url);

// Keeps a page that is not itself on this machine or a private network from making the browser
// request such addresses: a page on the internet must not reach the user's router, printer or
// local services. A page that is itself local may request anything.
class LocalNetworkGuard {
 public:
  // `resolve` empty: the system's resolver.
  LocalNetworkGuard(const std::string& page_url, NameResolver resolve);

  // Whether the page on guard is itself local (and so may request anything).
  bool page_is_local() const { return page_is_local_; }

  // Whether the page may make a request of `url`. Answers are kept per host.
  bool allows(const std::string& url);

 private:
  NameResolver resolve_;
  bool page_is_local_ = false;
  std::map<std::string, bool> allowed_hosts_;
};

}  // namespace varrowen
