// What Chromium does beside a page's own requests through the door: WebRTC's datagrams, what a
// page leaves running for the next one, and the browser's own traffic. The tests' seam is the
// door's (network_door_test.cpp): 127.0.0.2 stands for the internet, this machine's services
// are on 127.0.0.1, and names are answered by the tests' resolver.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/both_engines.h"
#include "process/own_network.h"
#include "saver/converter.h"
#include "support/env_override.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/process_probe.h"
#include "support/secret_service.h"
#include "support/socket_watch.h"
#include "support/temp_dir.h"
#include "support/udp_listener.h"

namespace varrowen {

using namespace std::chrono_literals;

namespace {

constexpr const char* kPublic = "127.0.0.2";

FixtureReply html(std::string body) {
  FixtureReply reply;
  reply.body = std::move(body);
  return reply;
}

// A reply given after `wait`: an image that holds a page's load event back, so that what the
// page started has run before the print.
std::function<FixtureReply(const RecordedRequest&)> held_for(std::chrono::milliseconds wait) {
  return [wait](const RecordedRequest&) {
    std::this_thread::sleep_for(wait);
    return html("");
  };
}

// Writes each step a page's script took into the page, where the PDF shows it.
const std::string kReport =
    "<pre id=\"log\"></pre><script>function report(t) {"
    " document.getElementById('log').appendChild(document.createTextNode(t + ' ')); }</script>";

class PageIsolationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(find_browser(empty_.path())) << "chromium must be on the PATH";
    settings_ = chromium_alone(empty_.path(), 120s);
    settings_.public_addresses = {kPublic};
    settings_.resolve_name = [](const std::string& name) -> std::vector<std::string> {
      if (name == "public.example") return {kPublic};
      return {};
    };
    for (FixtureServer* server : {&site_, &local_site_}) server->serve("/held", held_for(3s));
  }

  // The public site's page at `path`, by address: a service worker needs an origin the browser
  // trusts, and 127.0.0.2 is one.
  std::string public_url(const std::string& path) const {
    return "http://" + std::string(kPublic) + ":" + std::to_string(site_.port()) + path;
  }

  TempDir empty_, out_, tmp_;
  EnvOverride tmpdir_{"TMPDIR", tmp_.path().string()};
  FixtureServer site_{FixtureServer::Scheme::http, 3s, kPublic};
  FixtureServer local_site_{FixtureServer::Scheme::http};
  EngineSetup settings_;
};

// The port of the proxy the browser `pid` was told of (its --proxy-server); 0 when none.
std::uint16_t proxy_port_of(pid_t pid) {
  const auto port = flag_value_of(pid, "--proxy-server=http://127.0.0.1:");
  return port ? static_cast<std::uint16_t>(std::stoi(*port)) : 0;
}

// A name of the page's choosing for an mDNS candidate, new at every run: other programs on
// the link ask their own questions.
std::string fresh_mdns_label() {
  std::random_device random;
  char label[40];
  std::snprintf(label, sizeof label, "c0ffee12-3456-7890-abcd-%08x%04x", random(),
                random() & 0xffff);
  return label;
}

// A page's WebRTC reaches no UDP service of this machine: neither STUN nor TURN servers, nor a
// peer named by a crafted answer, at loopback or at the machine's own address, and it makes
// no mDNS query for a `.local` candidate it names. The page shows that it ran each step.
TEST_F(PageIsolationTest, WebRtcSendsNoDatagram) {
  std::vector<std::string> addresses = {"127.0.0.1", "::1"};
  const auto own = first_own_address();
  if (own) addresses.push_back(*own);
  const std::string label = fresh_mdns_label();
  // Also the name a rule of the browser's would put in its place.
  const UdpListener stun(addresses), turn(addresses), peer(addresses, {label, "~NOTFOUND"});
  // TURN over TCP goes through the door, which refuses this machine to a public page.
  const SecretService turn_by_tcp;
  const auto at = [&](const std::string& scheme, int port, const std::string& suffix) {
    std::string list;
    for (const std::string& address : addresses) {
      const std::string host =
          address.find(':') != std::string::npos ? "[" + address + "]" : address;
      list += "'" + scheme + ":" + host + ":" + std::to_string(port) + suffix + "',";
    }
    return "[" + list + "]";
  };
  const std::string peer_candidates =
      "'a=candidate:1 1 udp 2122260223 127.0.0.1 ' + peer + ' typ host\\r\\n'" +
      (own ? " + 'a=candidate:2 1 udp 2122260222 " + *own + " ' + peer + ' typ host\\r\\n'"
           : std::string());
  site_.serve(
      "/rtc",
      html("<html><body>" + kReport + "<script>var peer = " + std::to_string(peer.port()) +
           ";\n"
           "async function run() {\n"
           "  var pc = new RTCPeerConnection({iceServers: [{urls: " +
           at("stun", stun.port(), "") + "}, {urls: " + at("turn", turn.port(), "?transport=udp") +
           ", username: 'u', credential: 'p'}, {urls: 'turn:127.0.0.1:" +
           std::to_string(turn_by_tcp.port()) +
           "?transport=tcp', username: 'u', credential: 'p'}]});\n"
           "  pc.onicecandidate = function (e) { if (!e.candidate) report('gathered'); };\n"
           "  pc.createDataChannel('x');\n"
           "  var offer = await pc.createOffer();\n"
           "  await pc.setLocalDescription(offer);\n"
           "  report('offered');\n"
           "  var fingerprint = offer.sdp.match(/a=fingerprint:.*\\r\\n/)[0];\n"
           "  await pc.setRemoteDescription({type: 'answer', sdp: 'v=0\\r\\n"
           "o=- 1 2 IN IP4 127.0.0.1\\r\\ns=-\\r\\nt=0 0\\r\\na=group:BUNDLE 0\\r\\n"
           "m=application ' + peer + ' UDP/DTLS/SCTP webrtc-datachannel\\r\\n"
           "c=IN IP4 127.0.0.1\\r\\na=ice-ufrag:abcd\\r\\n"
           "a=ice-pwd:abcdefghijklmnopqrstuvwx\\r\\n' + fingerprint + "
           "'a=setup:active\\r\\na=mid:0\\r\\na=sctp-port:5000\\r\\n' + " +
           peer_candidates +
           "});\n"
           "  report('answered');\n"
           "  pc.addIceCandidate({sdpMid: '0', candidate: 'candidate:3 1 udp 2122260221 " +
           label +
           ".local ' + peer + ' typ host'}).then(function () { report('named'); },"
           " function () { report('named'); });\n"
           "}\n"
           "run().catch(function (e) { report('failed:' + e); });\n"
           "</script><img src=\"/held\"></body></html>"));
  std::mutex mutex;
  std::vector<std::string> seen;
  settings_.door_seen = [&](const std::string& request) {
    const std::lock_guard lock(mutex);
    seen.push_back(request);
  };
  PageEngines engines(settings_, {});
  ASSERT_TRUE(convert_page(engines, public_url("/rtc"), out_.path(), "rtc.pdf", "R"));
  // In a network of its own the browser has no interface but loopback to gather on, and asks
  // no TURN server at all; in ours it asks by TCP through the door, which refuses it.
  if (own_network_refused()) {
    const std::lock_guard lock(mutex);
    const std::string tunnel = "CONNECT 127.0.0.1:" + std::to_string(turn_by_tcp.port());
    EXPECT_NE(std::find(seen.begin(), seen.end(), tunnel), seen.end()) << "no TURN over TCP";
  }
  const std::string text = pdf_text(out_.path() / "rtc.pdf");
  EXPECT_NE(text.find("offered"), std::string::npos) << text;
  EXPECT_NE(text.find("answered"), std::string::npos) << text;
  EXPECT_EQ(stun.datagrams(), 0);
  EXPECT_EQ(turn.datagrams(), 0);
  EXPECT_EQ(turn_by_tcp.connections(), 0);
  EXPECT_EQ(peer.datagrams(), 0);
  EXPECT_EQ(peer.mdns_queries(), 0);
}

// `save EVIL LOCAL`: the public page opens a popup and registers a service worker that keep
// asking this machine's service. Nothing of it runs on while the local page's attempt is open,
// where the door lets everything through.
TEST_F(PageIsolationTest, NothingOfAPageOutlivesItsAttempt) {
  const SecretService secret;
  const std::string ask =
      "function ask() { fetch('http://127.0.0.1:" + std::to_string(secret.port()) +
      "/').catch(function () {}); }";
  FixtureReply worker =
      html(ask +
           "self.addEventListener('install', function () { self.skipWaiting(); });"
           "setInterval(ask, 100);");
  worker.content_type = "application/javascript";
  site_.serve("/sw.js", worker);
  // Each asks to stay when it is closed.
  const std::string stay =
      "window.onbeforeunload = function (e) { e.preventDefault(); return 'stay'; };";
  site_.serve("/popup", html("<script>" + ask + stay + "setInterval(ask, 100);</script>"));
  site_.serve("/evil", html("<html><body>" + kReport + "<script>" + stay +
                            "report(window.open('/popup') ? 'popup' : 'nopopup');"
                            "navigator.serviceWorker.register('/sw.js').then(function () {"
                            " report('worker'); }, function () { report('noworker'); });"
                            "</script><img src=\"/held\"></body></html>"));
  local_site_.serve("/local",
                    html("<html><body><p>LocalPageText</p><img src=\"/held\"></body></html>"));

  PageEngines engines(settings_, {});
  ASSERT_TRUE(convert_page(engines, public_url("/evil"), out_.path(), "evil.pdf", "E"));
  const std::string evil = pdf_text(out_.path() / "evil.pdf");
  EXPECT_NE(evil.find("popup"), std::string::npos) << evil;
  EXPECT_NE(evil.find("worker"), std::string::npos) << evil;
  EXPECT_EQ(evil.find("nopopup"), std::string::npos) << evil;
  EXPECT_EQ(evil.find("noworker"), std::string::npos) << evil;
  const int before = secret.connections();
  const pid_t browser = engines.browser_pid();
  ASSERT_TRUE(
      convert_page(engines, local_site_.base_url() + "/local", out_.path(), "local.pdf", "L"));
  EXPECT_EQ(secret.connections(), before);
  EXPECT_EQ(engines.browser_pid(), browser) << "disposed of by killing the browser";
  EXPECT_NE(pdf_text(out_.path() / "local.pdf").find("LocalPageText"), std::string::npos);
}

// The browser makes no connection of its own: over a few seconds after it started, a page with
// nothing to load beside itself, and a few seconds after, the door sees that page's request
// alone, and no socket of the browser's leads anywhere but to the door.
TEST_F(PageIsolationTest, TheBrowserMakesNoRequestOfItsOwn) {
  std::mutex mutex;
  std::vector<std::string> seen;
  settings_.door_seen = [&](const std::string& request) {
    const std::lock_guard lock(mutex);
    seen.push_back(request);
  };
  site_.serve("/plain", html("<html><head><title>t</title></head><body>PlainText</body></html>"));
  PageEngines engines(settings_, {});
  engines.prepare();
  ASSERT_GT(engines.browser_pid(), 0);
  const SocketWatch sockets(engines.browser_pid(), proxy_port_of(engines.browser_pid()));
  std::this_thread::sleep_for(3s);
  const std::string url = "http://public.example:" + std::to_string(site_.port()) + "/plain";
  ASSERT_TRUE(convert_page(engines, url, out_.path(), "plain.pdf", "P"));
  EXPECT_NE(pdf_text(out_.path() / "plain.pdf").find("PlainText"), std::string::npos);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(sockets.strays(), std::set<std::string>{});
  const std::lock_guard lock(mutex);
  EXPECT_EQ(seen, std::vector<std::string>{"GET public.example:" + std::to_string(site_.port()) +
                                           "/plain"});
}

}  // namespace

}  // namespace varrowen
