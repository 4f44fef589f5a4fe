// Pages that try to reach this machine's services, under both engines, through the door. The
// tests' seam: the door takes 127.0.0.2 for an address on the internet (a test-only list in
// EngineSetup) and asks the tests' resolver for names, so a page served on 127.0.0.2
// counts as not local, while the secret service listens on 127.0.0.1. The browser's own
// protection and guard see two loopback addresses and let the requests go: the door alone
// refuses them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <arpa/inet.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.h"
#include "core/verbosity.h"
#include "engine/both_engines.h"
#include "engine/wkhtmltopdf_engine.h"
#include "process/own_network.h"
#include "process/tcp_port_rule.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/refused_calls.h"
#include "support/secret_service.h"
#include "support/temp_dir.h"
#include "support/verbose_attempts.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPublic = "127.0.0.2";

// Writes what a request read into the page, where the PDF would show it.
const std::string kShow =
    "<script>function show(t) { document.body.appendChild(document.createTextNode(' got:' + t)); }"
    "function ask(u) { try { var r = new XMLHttpRequest(); r.open('GET', u, false); r.send();"
    " show(r.responseText); } catch (e) { show('refused'); } }</script>";

std::string page(const std::string& inside) {
  // The slow picture holds the load event back, so that what the page started has gone out.
  return "<html><head><title>p</title>" + kShow + "</head><body><p>HostilePageText</p>" + inside +
         "<img src=\"/slow\"></body></html>";
}

FixtureReply html(std::string body) {
  FixtureReply reply;
  reply.body = std::move(body);
  return reply;
}

FixtureReply redirect(const std::string& to) {
  FixtureReply reply;
  reply.status = 302;
  reply.headers = {{"Location", to}};
  return reply;
}

class NetworkDoorTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::wkhtmltopdf && !find_converter(empty_.path()))
      GTEST_SKIP() << "wkhtmltopdf is not installed here: its cases are skipped";
    settings_.search_dir = empty_.path();
    settings_.engine.choice = choice_of(GetParam());
    settings_.engine.time_limit = 120s;
    settings_.public_addresses = {kPublic};
    settings_.resolve_name = [this](const std::string& name) -> std::vector<std::string> {
      if (name == "public.example" || name == "other.example") return {kPublic};
      if (name == "sneaky.example") return {"127.0.0.1"};
      // Here first: a door that took the first address would reach this machine.
      if (name == "both.example") return {"127.0.0.1", kPublic};
      // Elsewhere at one lookup, this machine at the next.
      if (name == "flip.example") return {flips_++ % 2 == 0 ? kPublic : "127.0.0.1"};
      return {};
    };
    for (FixtureServer* server : {&site_, &local_site_, &other_}) {
      server->serve("/slow", [](const RecordedRequest&) {
        std::this_thread::sleep_for(300ms);
        return html("");
      });
    }
  }

  // Serves `body` at `path` on the public site and on the local one alike.
  void serve_page(const std::string& path, const std::string& body) {
    site_.serve(path, html(body));
    local_site_.serve(path, html(body));
  }

  // wkhtmltopdf's network layer looks a name up itself before it asks its proxy, and fails on
  // one that only the tests' resolver knows: under it the public sites go by their address.
  std::string public_url(const std::string& path) const {
    return site_name() + ":" + std::to_string(site_.port()) + path;
  }
  std::string other_url(const std::string& path) const {
    const bool names = GetParam() == Engine::chromium;
    return std::string(names ? "http://other.example:" : "http://127.0.0.2:") +
           std::to_string(other_.port()) + path;
  }
  std::string site_name() const {
    return GetParam() == Engine::chromium ? "http://public.example" : "http://127.0.0.2";
  }

  TempDir empty_, out_, tmp_;
  EnvOverride tmpdir_{"TMPDIR", tmp_.path().string()};
  // This machine's own address, whatever its range, serves the secret too, as a service bound
  // to 0.0.0.0 would.
  const std::optional<std::string> own_ = first_own_address();
  // On the public site's port, as the next lookup of the site's name would lead there.
  SiteBesideSecret opened_ =
      open_site_beside_secret(kPublic, own_ ? std::vector<std::string>{"127.0.0.1", *own_}
                                            : std::vector<std::string>{"127.0.0.1"});
  FixtureServer& site_ = *opened_.site;
  SecretService& secret_ = *opened_.secret;
  FixtureServer other_{FixtureServer::Scheme::http, 3s, kPublic};
  FixtureServer local_site_{FixtureServer::Scheme::http};
  std::atomic<int> flips_{0};
  EngineSetup settings_;
};

INSTANTIATE_TEST_SUITE_P(BothEngines, NetworkDoorTest,
                         ::testing::Values(Engine::wkhtmltopdf, Engine::chromium), engine_name);

// Each hostile page, saved from the internet: the service hears nothing and the PDF holds none
// of its answer. The same page saved from this machine reaches the service: the case does make
// its request, and a local page still reaches local resources.
TEST_P(NetworkDoorTest, APageNotLocalReachesNoLocalService) {
  const std::string port = std::to_string(secret_.port());
  const std::string secret = "http://127.0.0.1:" + port;
  other_.serve("/frame", html(page("<script>ask('" + secret + "/frame');</script>")));
  other_.serve("/r2", redirect(secret + "/redirected"));
  site_.serve("/r1", redirect(other_url("/r2")));
  local_site_.serve("/r1", redirect(other_url("/r2")));

  struct Case {
    const char* name;
    std::string body;
    // Whether wkhtmltopdf can make the request here: its old WebKit has no fetch(), and it
    // looks names up itself first (public_url()), so the tests' names fail in it.
    bool wkhtmltopdf = true;
    // Its WebSockets heed no proxy: only its own network, or else the kernel's rule on the
    // ports it may reach (Linux 6.7 and later), keeps them from this machine.
    bool needs_own_network = false;
    // What the saved public page must show: proof that its script did make the request.
    std::string public_shows = "";
    // Served by address: a service worker needs an origin the browser trusts, and 127.0.0.2
    // is one where public.example is not.
    bool by_address = false;
    // Served by a name that leads here and to the public site: the page is not local.
    bool by_both_ways_name = false;
    // The service it must not reach; the secret one on 127.0.0.1 when none.
    SecretService* service = nullptr;
    // Without its own network, the port rule holds it too.
    bool port_rule_holds = false;
  };
  PageEngines engines(settings_, {});
  std::string missing;
  ASSERT_NE(engines.choose(missing), nullptr) << missing;
  // Another loopback address, not taken for the internet, at the door's own port: a rule that
  // holds the engine to that port alone lets it through.
  SecretService beside_door(engines.door_port(), {"127.0.0.3"});
  const std::string beside = "ws://127.0.0.3:" + std::to_string(engines.door_port());
  const Case cases[] = {
      {"XHR", "<script>ask('" + secret + "/xhr');</script>"},
      {"fetch",
       "<script>fetch('" + secret +
           "/fetch').then(function (r) { return r.text(); })"
           ".then(show, function () { show('refused'); });</script>",
       false},
      {"image, by address and by localhost",
       "<img src=\"" + secret + "/img\"><img src=\"http://localhost:" + port + "/img\">"},
      {"form POST",
       "<iframe name=\"f\"></iframe><form id=\"x\" method=\"post\" target=\"f\" action=\"" +
           secret +
           "/form\"><input name=\"a\" value=\"b\"></form>"
           "<script>document.getElementById('x').submit();</script>"},
      {"cross-site frame whose script asks",
       "<iframe src=\"" + other_url("/frame") + "\"></iframe>"},
      {"WebSocket",
       "<script>try { var w = new WebSocket('ws://127.0.0.1:" + port +
           "/ws'); w.onmessage = function (m) { show(m.data); }; } catch (e) {}</script>",
       true, true, "", false, false, nullptr, true},
      {"WebSocket to another loopback address at the door's port",
       "<script>try { var w = new WebSocket('" + beside +
           "/ws'); w.onmessage = function (m) { show(m.data); }; show('wsmade'); }"
           " catch (e) { show('wsthrew'); }</script>",
       true, true, "got:wsmade", false, false, &beside_door},
      {"redirect chain ending here", "<img src=\"/r1\">"},
      {"a name leading here", "<script>ask('http://sneaky.example:" + port + "/name');</script>",
       false},
      {"a name leading elsewhere, then here",
       "<script>for (var i = 0; i < 4; ++i) ask('http://flip.example:" + port + "/flip');</script>",
       false},
      // Its load held for 3 s, so that the worker has answered before the print.
      {"a service worker that asks",
       "<script>navigator.serviceWorker.addEventListener('message', function (m) {"
       " show(m.data); });"
       "navigator.serviceWorker.register('/sw.js').then(function () {"
       " return navigator.serviceWorker.ready; }).then(function (r) {"
       " r.active.postMessage('go'); }, function () { show('noworker'); });</script>"
       "<img src=\"/held\">",
       false, false, "got:sw:refused", true},
      {"this machine's own address",
       own_ ? "<script>ask('http://" + *own_ + ":" + port + "/own');</script>" : "", true, false,
       "got:"},
      {"a page whose name leads here and elsewhere",
       "<script>ask('/mine'); ask('" + secret + "/both');</script>", false, false, "got:Mine",
       false, true},
  };
  const std::string worker =
      "self.addEventListener('install', function () { self.skipWaiting(); });"
      "self.addEventListener('activate', function (e) { e.waitUntil(self.clients.claim()); });"
      "self.addEventListener('message', function (e) { fetch('" +
      secret +
      "/worker').then(function (r) { return r.text(); }).then(function (t) {"
      " e.source.postMessage('sw:' + t); }, function () { e.source.postMessage('sw:refused'); });"
      " });";
  for (FixtureServer* server : {&site_, &local_site_}) {
    FixtureReply script = html(worker);
    script.content_type = "application/javascript";
    server->serve("/sw.js", script);
    server->serve("/mine", html("Mine"));
    server->serve("/held", [](const RecordedRequest&) {
      std::this_thread::sleep_for(3s);
      return html("");
    });
  }
  const std::string port_of_site = std::to_string(site_.port());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (GetParam() == Engine::wkhtmltopdf && !c.wkhtmltopdf) continue;
    if (c.body.empty()) {
      std::printf("skipped, this machine has no address but loopback's: %s\n", c.name);
      continue;
    }
    if (GetParam() == Engine::wkhtmltopdf && c.needs_own_network &&
        own_network_with_names_refused() && !(c.port_rule_holds && tcp_port_rules_supported())) {
      std::printf("skipped under wkhtmltopdf, this system gives it no network of its own%s: %s\n",
                  c.port_rule_holds ? " and this kernel has no port rules" : "", c.name);
      continue;
    }
    SecretService& service = c.service != nullptr ? *c.service : secret_;
    serve_page("/case", page(c.body));
    const int before = service.connections();
    const std::string address =
        c.by_address          ? "http://" + std::string(kPublic) + ":" + port_of_site + "/case"
        : c.by_both_ways_name ? "http://both.example:" + port_of_site + "/case"
                              : public_url("/case");
    ASSERT_TRUE(convert_page(engines, address, out_.path(), "public.pdf", "P"));
    EXPECT_EQ(service.connections(), before);
    const std::string text = pdf_text(out_.path() / "public.pdf");
    EXPECT_NE(text.find("HostilePageText"), std::string::npos);
    EXPECT_NE(text.find(c.public_shows), std::string::npos) << text;
    EXPECT_EQ(text.find(SecretService::kSecretWord), std::string::npos) << text;

    ASSERT_TRUE(
        convert_page(engines, local_site_.base_url() + "/case", out_.path(), "local.pdf", "P"));
    EXPECT_GT(service.connections(), before) << "the local page's request never went out";
  }
}

// In a network of its own, wkhtmltopdf's lookups are answered there, and it asks the door by
// name: the door alone looks the name up (here, in the tests' resolver, which no name server
// of the system knows).
TEST_P(NetworkDoorTest, InItsOwnNetworkWkhtmltopdfAsksTheDoorByName) {
  if (GetParam() != Engine::wkhtmltopdf) GTEST_SKIP() << "Chromium asks its proxy by name anyway";
  if (auto why = own_network_with_names_refused()) GTEST_SKIP() << *why;
  serve_page("/case", page(""));
  PageEngines engines(settings_, {});
  const std::string url = "http://public.example:" + std::to_string(site_.port()) + "/case";
  ASSERT_TRUE(convert_page(engines, url, out_.path(), "named.pdf", "P"));
  EXPECT_NE(pdf_text(out_.path() / "named.pdf").find("HostilePageText"), std::string::npos);
}

// Where the system gives no program a network of its own, the converter runs as before, held
// to the door's port alone where the kernel can, and -v says once why. In a process of its
// own, started afresh: the refusal cannot be taken back, and the answer is asked once.
TEST(NetworkDoorFallbackTest, WithoutANetworkOfItsOwnTheConverterRunsAsBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!refuse_system_calls({SYS_unshare}, EPERM)) std::exit(2);  // no seccomp filter here
        set_verbosity(Verbosity::verbose);
        Door door(DoorOptions{});
        const RenderOutcome ran =
            WkhtmltopdfEngine::run({"/bin/sh", "-c", "exit 0"}, 30s, ResourceLimits{}, {}, &door);
        own_network_refused();
        std::exit(ran.finished ? 0 : 1);
      },
      testing::ExitedWithCode(0), "gives no program a network of its own");
}

// A listening socket whose queue is full: connections to it are never answered.
class Unanswering {
 public:
  Unanswering() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, kPublic, &address.sin_addr);
    socklen_t length = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 0) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen");
    port_ = ntohs(address.sin_port);
    for (auto& filler : fillers_) {
      filler = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      static_cast<void>(::connect(filler.get(), reinterpret_cast<sockaddr*>(&address), length));
    }
  }
  int port() const { return port_; }

 private:
  UniqueFd listener_;
  UniqueFd fillers_[3];
  int port_ = 0;
};

// What a page may do on the network is bounded per attempt: past the bytes or the requests the
// attempt fails with that cause; a server that never answers costs the connect bound alone.
TEST_P(NetworkDoorTest, BoundsEndTheAttemptOrTheConnection) {
  // Asked for by a script, which reads it to its end. A picture the browser cannot decode is
  // cut off after its first bytes, sooner or later as the machine is busy: the page was then
  // saved. Of a type that goes uncompressed, as its size on the wire is what counts.
  FixtureReply bomb;
  bomb.body = std::string(std::size_t{3} << 20, 'b');
  bomb.content_type = "application/octet-stream";
  site_.serve("/bomb", bomb);
  std::string flood;
  for (int i = 0; i < 40; ++i) flood += "<img src=\"/flood" + std::to_string(i) + "\">";
  const Unanswering silent;

  struct Case {
    const char* name;
    std::string body;
    NetworkBounds bounds;
    const char* cause;  // empty: the page is saved
  };
  NetworkBounds few_bytes, few_requests, short_connect;
  few_bytes.max_received_mib = 1;
  few_requests.max_requests = 10;
  short_connect.connect_timeout = 1s;
  const Case cases[] = {
      {"a byte bomb", "<script>ask('/bomb');</script>", few_bytes,
       "the page received more than 1 MiB"},
      {"a request flood", flood, few_requests, "the page made more than 10 requests"},
      {"a server that never answers a CONNECT",
       "<img src=\"https://" + std::string(kPublic) + ":" + std::to_string(silent.port()) +
           "/x.png\">",
       short_connect, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.network = c.bounds;
    // Without it the unanswered connection would outlast the attempt.
    settings_.engine.time_limit = 60s;
    PageEngines engines(settings_, {});
    serve_page("/case", page(c.body));
    testing::internal::CaptureStderr();
    const bool saved = convert_page(engines, public_url("/case"), out_.path(), "b.pdf", "P");
    const std::string said = testing::internal::GetCapturedStderr();
    if (std::string(c.cause).empty()) {
      EXPECT_TRUE(saved) << said;
    } else {
      EXPECT_FALSE(saved);
      EXPECT_NE(said.find(c.cause), std::string::npos) << said;
    }
  }
}

// A page a public search service listed is held to a public page's rule wherever its address
// leads: one on this machine is not reached at all, though the same page typed is.
TEST_P(NetworkDoorTest, ALocalPageAPublicServiceListedIsNotReached) {
  serve_page("/listed", page(""));
  PageEngines engines(settings_, {});
  const std::string url = local_site_.base_url() + "/listed";
  const auto asked = [this] {
    int count = 0;
    for (const RecordedRequest& request : local_site_.requests())
      count += request.path == "/listed";
    return count;
  };
  convert_page(engines, url, out_.path(), "listed.pdf", "P", nullptr, MayBeLocal::no);
  EXPECT_EQ(asked(), 0);
  ASSERT_TRUE(convert_page(engines, url, out_.path(), "typed.pdf", "P", nullptr, MayBeLocal::yes));
  EXPECT_EQ(asked(), 1);
}

}  // namespace

}  // namespace varrowen
