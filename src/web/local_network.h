#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct sockaddr;

namespace varrowen {

// Where a host leads: this machine or a private network (loopback, link-local, private and
// shared address ranges, this machine's own addresses, "localhost"), elsewhere, both (a name
// with addresses of either kind), or unknown (a name that does not resolve).
enum class HostReach { local, elsewhere, both, unknown };

// Whether the page at an address may be on this machine or a private network, by where the
// address came from: one the user typed may (a page of their own network), as may one that a
// local service gave; one from a public service's answer may not. A page that may not be local
// is held to the rule of a public one whatever its address.
enum class MayBeLocal : bool { no, yes };

// Where a name (not an address, not "localhost") leads.
using NameResolver = std::function<HostReach(const std::string& name)>;

// The addresses a name leads to, as text ("192.0.2.7", "2001:db8::7"); empty when it has none or
// they were not known in time.
using AddressResolver = std::function<std::vector<std::string>(const std::string& name)>;

// The same rule as a NameResolver: local when every address is, both when some are, unknown
// when there is none.
NameResolver reach_by_addresses(AddressResolver resolve);

// Whether an IPv4 or IPv6 socket address leads to this machine, a private network or no single
// host: loopback, private, link-local and shared ranges, unspecified, multicast and reserved
// addresses, IPv6 unique-local and link-local, this machine's own addresses whatever their
// range (web/own_addresses.h), and IPv4-mapped and NAT64 forms of these.
bool address_is_local(const sockaddr* address);

// address_is_local for addresses written out, but for those a test takes for ones on the
// internet (a list for tests alone, never read from settings or the environment).
class AddressJudge {
 public:
  explicit AddressJudge(const std::vector<std::string>& public_addresses = {});
  // Whether `address` (written out) counts as local; anything not an address does.
  bool is_local(const std::string& address) const;
  // Where a host with these addresses leads.
  HostReach reach_of(const std::vector<std::string>& addresses) const;

 private:
  std::vector<std::string> public_addresses_;  // written out
};

// The system's resolver (getaddrinfo), waited for at most `bound`: a name is local when all of
// its addresses are, both when some are, unknown when it does not exist, and local when it is
// not resolved in time (the safe side).
HostReach resolve_with_system(const std::string& name, std::chrono::milliseconds bound);

// The reach of `host` (as in an address: a name, an IPv4 address or a bracketed IPv6 one);
// names other than "localhost" go to `resolve`.
HostReach reach_of_host(const std::string& host, const NameResolver& resolve);

// The host of an absolute address, lower-cased; empty when it has none.
std::string host_of(const std::string& url);

// Keeps a page that is not itself on this machine or a private network from making the browser
// request such addresses: a page on the internet must not reach the user's router, printer or
// local services. A page that is itself local may request anything: one that may be local
// (MayBeLocal) whose host leads here alone. A host that leads both ways is refused, but for the
// page's own, which the door connects to its addresses elsewhere alone.
class LocalNetworkGuard {
 public:
  // `resolve` empty: the system's resolver.
  LocalNetworkGuard(const std::string& page_url, MayBeLocal may_be_local, NameResolver resolve);

  // Whether the page on guard is itself local (and so may request anything).
  bool page_is_local() const { return page_is_local_; }

  // Whether the page may make a request of `url`. Answers are kept per host.
  bool allows(const std::string& url);

 private:
  NameResolver resolve_;
  std::string page_host_;
  bool page_is_local_ = false;
  std::map<std::string, bool> allowed_hosts_;
};

}  // namespace varrowen
