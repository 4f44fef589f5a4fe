#include "web/http_client.h"

#include <mutex>

#include "core/byte_count.h"
#include "core/web_address.h"
#include "web/curl_handles.h"

namespace varrowen {

namespace {

constexpr long kMaxRedirects = 10;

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
  CurlShare share;
  CurlEasy easy;

  // Sets up a transfer on `h`; `headers` and `body` must outlive the transfer.
  void prepare(CURL* h, const std::string& url, curl_slist* headers, std::chrono::seconds timeout,
               BodySink* body) const {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_SHARE, share.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count() * 1000));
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

  HttpResponse perform(CURL* h, const std::string& url, const HeaderList& headers,
                       std::chrono::seconds timeout, const BodyLimit& limit,
                       std::map<std::string, std::string>* cookies) const {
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
    prepare(h, url, header_list.get(), timeout, &sink);
    if (cookies) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // an empty jar of its own
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    // libcurl would only say that writing the data failed.
    if (sink.too_large)
      throw HttpError(std::string(limit.what) + " larger than " + describe_bytes(limit.bytes));
    if (rc != CURLE_OK)
      throw HttpError(std::string(curl_easy_strerror(rc)) + (error[0] ? ": " : "") + error);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    const char* type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
      response.content_type = type;
    if (cookies) read_cookies(h, *cookies);
    return response;
  }
};

HttpClient::HttpClient(TrustedAuthorities trust) : impl_(std::make_unique<Impl>()) {
  init_curl_once();
  impl_->trust = std::move(trust);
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

HttpResponse HttpClient::get(const std::string& url, const HeaderList& headers,
                             std::chrono::seconds timeout, const BodyLimit& limit) {
  curl_easy_reset(impl_->easy.get());
  return impl_->perform(impl_->easy.get(), url, headers, timeout, limit, nullptr);
}

HttpResponse HttpClient::get_with_new_jar(const std::string& url, const HeaderList& headers,
                                          std::chrono::seconds timeout,
                                          std::map<std::string, std::string>& cookies,
                                          const BodyLimit& limit) {
  CurlEasy fresh(curl_easy_init());
  if (!fresh) throw HttpError("libcurl could not start");
  return impl_->perform(fresh.get(), url, headers, timeout, limit, &cookies);
}

}  // namespace varrowen
