#include "web/http_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <mutex>

#include "core/byte_count.h"
#include "core/web_address.h"
#include "web/curl_handles.h"
#include "web/name_lookup.h"
#include "web/socket_address.h"

namespace varrowen {

namespace {

constexpr long kMaxRedirects = 10;

using Clock = std::chrono::steady_clock;

// Said for a connection the rule refuses; like every message here, without the address.
constexpr const char* kRefusedLocal = "the address leads to this machine or a private network";

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl guesses "http" for an address without a scheme; such an address is refused here,
// as is any scheme other than http and https. The message leaves the address out: a query may
// carry the custom search's access token.
void check_address(const std::string& url) {
  if (!is_web_address(url)) throw HttpError("not an http or https address");
}

// Where the body of one transfer goes, and whether it outgrew its limit.
struct BodySink {
  std::string& body;
  const BodyLimit& limit;
  bool too_large = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  if (size * count > sink.limit.bytes - sink.body.size()) {
    sink.too_large = true;
    return 0;  // libcurl then stops the transfer
  }
  sink.body.append(data, size * count);
  return size * count;
}

// The addresses one request (one step of a redirect chain) may connect to, written out, and
// whether libcurl was kept from another.
struct Judged {
  std::vector<std::string> allowed;
  bool refused = false;

  bool allows(const std::string& address) {
    const bool allowed_here = std::find(allowed.begin(), allowed.end(), address) != allowed.end();
    refused = refused || !allowed_here;
    return allowed_here;
  }
};

// Before libcurl connects: only to an address judged.
curl_socket_t open_judged_socket(void* data, curlsocktype purpose, curl_sockaddr* address) {
  auto& judged = *static_cast<Judged*>(data);
  if (purpose != CURLSOCKTYPE_IPCXN || !judged.allows(written_out(&address->addr)))
    return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Before a request goes out, on a new connection or one reused from the shared cache (which an
// earlier request, under another rule, may have opened): only over one to an address judged.
int judge_connection(void* data, char* primary_ip, char* /*local_ip*/, int /*primary_port*/,
                     int /*local_port*/) {
  return static_cast<Judged*>(data)->allows(written_out(std::string(primary_ip)))
             ? CURL_PREREQFUNC_OK
             : CURL_PREREQFUNC_ABORT;
}

// The host of `url` (an IPv6 address without its brackets) and its port, the scheme's by default.
struct Destination {
  std::string host;
  std::string port;
  bool is_name = true;
};

Destination destination_of(const std::string& url) {
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    throw HttpError("not an http or https address");
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
    throw HttpError("not an http or https address");
  const CurlString owned_host(host);
  if (curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) != CURLUE_OK)
    throw HttpError("not an http or https address");
  const CurlString owned_port(port);
  Destination out{host, port};
  if (out.host.size() >= 2 && out.host.front() == '[')
    out.host = out.host.substr(1, out.host.size() - 2);
  out.is_name = !parse_address(out.host, 0).has_value();
  return out;
}

// libcurl's entry that takes the name of `to` to `addresses` alone (CURLOPT_RESOLVE).
std::string pinned(const Destination& to, const std::vector<std::string>& addresses) {
  std::string entry = to.host + ":" + to.port + ":";
  for (const std::string& address : addresses) {
    const bool v6 = address.find(':') != std::string::npos;
    entry += (entry.back() == ':' ? "" : ",") + (v6 ? "[" + address + "]" : address);
  }
  return entry;
}

// Splits the Netscape cookie lines libcurl hands out: domain, tail match, path, secure,
// expiry, name, value, separated by tabs.
void read_cookies(CURL* easy, std::map<std::string, std::string>& cookies) {
  curl_slist* raw = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return;
  CurlSlist list(raw);
  for (const curl_slist* item = list.get(); item; item = item->next) {
    std::string_view line(item->data);
    std::string fields[7];
    for (int i = 0; i < 7; ++i) {
      const auto tab = line.find('\t');
      fields[i] = line.substr(0, tab);
      line = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
    }
    if (!fields[5].empty()) cookies[fields[5]] = fields[6];
  }
}

}  // namespace

struct HttpClient::Impl {
  TrustedAuthorities trust;
  HttpTestSeam seam;
  AddressJudge judge;
  CurlShare share;
  CurlEasy easy;

  // The addresses of a host, looked up within `bound`: empty when it has none, or they were
  // not known in time.
  std::vector<std::string> addresses_of(const Destination& to,
                                        std::chrono::milliseconds bound) const {
    if (!to.is_name) return {to.host};
    if (seam.resolve) return seam.resolve(to.host);
    return look_up_addresses(to.host, bound);
  }

  // The addresses of `to` that a step of a chain may connect to; throws HttpError when there is
  // none. The first step decides `local_chain`.
  std::vector<std::string> allowed_addresses(const Destination& to, std::chrono::milliseconds left,
                                             MayBeLocal may_be_local,
                                             std::optional<bool>& local_chain) const {
    std::vector<std::string> addresses = addresses_of(to, left);
    if (addresses.empty()) throw HttpError(curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST));
    // Local by the addresses it is reached at: a name that leads elsewhere too is reached there
    // alone, and is no local page.
    if (!local_chain)
      local_chain =
          may_be_local == MayBeLocal::yes && judge.reach_of(addresses) == HostReach::local;
    if (!*local_chain)
      std::erase_if(addresses, [this](const std::string& a) { return judge.is_local(a); });
    if (addresses.empty()) throw HttpError(kRefusedLocal);
    return addresses;
  }

  // Sets up the transfers on `h`, redirects aside; `headers`, `body` and `judged` must outlive
  // them.
  void prepare(CURL* h, curl_slist* headers, BodySink* body, Judged* judged) const {
    curl_easy_setopt(h, CURLOPT_SHARE, share.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Each redirect is followed here, as a request of its own: its address is judged first.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_judged_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, judged);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, judge_connection);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, judged);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, body);
    // The system's authorities are looked up one by one in its hashed folder when a
    // certificate names them: reading the whole bundle file costs every new connection (and so
    // every command-line run) the parsing of all of them. The extra ones are added in memory.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info && info->capath) curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    const std::string& pem = trust.pem_bundle();
    if (!pem.empty()) {
      curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }
  }

  HttpResponse perform(CURL* h, const std::string& url, MayBeLocal may_be_local,
                       const HeaderList& headers, std::chrono::seconds timeout,
                       const BodyLimit& limit, std::map<std::string, std::string>* cookies) const {
    check_address(url);
    CurlSlist header_list;
    for (const std::string& line : headers) {
      curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
      if (!grown) throw HttpError("out of memory");
      header_list.release();
      header_list.reset(grown);
    }
    HttpResponse response;
    BodySink sink{response.body, limit};
    Judged judged;
    prepare(h, header_list.get(), &sink, &judged);
    if (cookies) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // an empty jar of its own
    const auto deadline = Clock::now() + timeout;
    // Whether the chain started at an address that may be local and leads here alone: then it
    // may go anywhere, as the user's own programs may.
    std::optional<bool> local_chain;
    std::string at = url;
    for (long redirects = 0;; ++redirects) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) throw HttpError(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
      const Destination to = destination_of(at);
      const std::vector<std::string> addresses =
          allowed_addresses(to, left, may_be_local, local_chain);
      judged.allowed.clear();
      for (const std::string& address : addresses) judged.allowed.push_back(written_out(address));
      judged.refused = false;
      // A name goes to the addresses judged, not to another lookup's.
      CurlSlist resolve(to.is_name ? curl_slist_append(nullptr, pinned(to, addresses).c_str())
                                   : nullptr);
      if (to.is_name && !resolve) throw HttpError("out of memory");
      curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
      curl_easy_setopt(h, CURLOPT_URL, at.c_str());
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
      response.body.clear();
      char error[CURL_ERROR_SIZE] = {};
      curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
      const CURLcode rc = curl_easy_perform(h);
      curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
      curl_easy_setopt(h, CURLOPT_RESOLVE, nullptr);
      // libcurl would only say that writing the data failed, or that it could not connect.
      if (sink.too_large)
        throw HttpError(std::string(limit.what) + " larger than " + describe_bytes(limit.bytes));
      if (rc != CURLE_OK && judged.refused) throw HttpError(kRefusedLocal);
      if (rc != CURLE_OK)
        throw HttpError(std::string(curl_easy_strerror(rc)) + (error[0] ? ": " : "") + error);
      const char* next = nullptr;
      if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr) break;
      if (redirects == kMaxRedirects) throw HttpError(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
      at = next;
      check_address(at);
    }
    const char* ip = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip != nullptr &&
        judge.is_local(ip))
      response.gives_local = MayBeLocal::yes;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    const char* type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
      response.content_type = type;
    if (cookies) read_cookies(h, *cookies);
    return response;
  }
};

HttpClient::HttpClient(TrustedAuthorities trust, HttpTestSeam seam)
    : impl_(std::make_unique<Impl>()) {
  init_curl_once();
  impl_->trust = std::move(trust);
  impl_->judge = AddressJudge(seam.public_addresses);
  impl_->seam = std::move(seam);
  impl_->share.reset(curl_share_init());
  impl_->easy.reset(curl_easy_init());
  if (!impl_->share || !impl_->easy) throw std::runtime_error("libcurl could not start");
  // One command's requests share connections, TLS sessions and name look-ups; cookies are
  // never shared.
  curl_share_setopt(impl_->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(impl_->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(impl_->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

// Impl's members go in reverse order: the easy handle before the share it uses.
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::get(const std::string& url, MayBeLocal may_be_local,
                             const HeaderList& headers, std::chrono::seconds timeout,
                             const BodyLimit& limit) {
  curl_easy_reset(impl_->easy.get());
  return impl_->perform(impl_->easy.get(), url, may_be_local, headers, timeout, limit, nullptr);
}

HttpResponse HttpClient::get_with_new_jar(const std::string& url, MayBeLocal may_be_local,
                                          const HeaderList& headers, std::chrono::seconds timeout,
                                          std::map<std::string, std::string>& cookies,
                                          const BodyLimit& limit) {
  CurlEasy fresh(curl_easy_init());
  if (!fresh) throw HttpError("libcurl could not start");
  return impl_->perform(fresh.get(), url, may_be_local, headers, timeout, limit, &cookies);
}

}  // namespace varrowen
