// The door spoken to as the engines speak to it, over plain sockets: its policy on local
// destinations, the address it connects to, and its bounds. 127.0.0.2 stands for an address on
// the internet (the tests' seam), the secret service on 127.0.0.1 for this machine's services.
#include "door/door.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/unique_fd.h"
#include "core/verbosity.h"
#include "support/fixture_server.h"
#include "support/secret_service.h"

namespace varrowen {

using namespace std::chrono_literals;

namespace {

constexpr const char* kPublic = "127.0.0.2";

sockaddr_in ipv4(const char* host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, host, &address.sin_addr);
  return address;
}

// Sends `request` to `host`:`port` and reads its answer until it closes (within a wide guard).
std::string ask_at(const char* host, std::uint16_t port, const std::string& request) {
  const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = ipv4(host, port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return {};
  if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return {};
  std::string answer;
  char chunk[4096];
  for (;;) {
    pollfd polled{fd.get(), POLLIN, 0};
    if (::poll(&polled, 1, 30000) <= 0) break;
    const ssize_t got = ::recv(fd.get(), chunk, sizeof chunk, 0);
    if (got <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(got));
  }
  return answer;
}

// The same to the door's own listener.
std::string ask(const Door& door, const std::string& request) {
  return ask_at("127.0.0.1", door.port(), request);
}

// A socket of `type` bound to `host` on a port the system chooses, listening when a stream.
UniqueFd bound_on(const char* host, int type, std::uint16_t& port) {
  UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
  sockaddr_in address = ipv4(host, 0);
  socklen_t length = sizeof address;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (type == SOCK_STREAM && ::listen(fd.get(), 16) != 0) ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot bind");
  port = ntohs(address.sin_port);
  return fd;
}

std::string get(const std::string& host, int port, const std::string& path = "/") {
  return "GET http://" + host + ":" + std::to_string(port) + path + " HTTP/1.1\r\nHost: " + host +
         "\r\n\r\n";
}

class DoorTest : public ::testing::Test {
 protected:
  DoorTest() {
    site_.serve("/", FixtureReply{200, "PublicAnswer", "text/plain", {}});
    options_.public_addresses = {kPublic};
    options_.resolve = [this](const std::string& name) -> std::vector<std::string> {
      ++lookups_;
      if (name == "public.example") return {kPublic};
      if (name == "localhost") return {"127.0.0.1"};
      // The local one first: a door that took the first address would reach this machine.
      if (name == "both.example") return {"127.0.0.1", kPublic};
      if (name == "inside.example") return {"127.0.0.1"};
      // Elsewhere when checked, this machine at any lookup after.
      if (name == "flip.example") return {lookups_ == 1 ? kPublic : "127.0.0.1"};
      return {};
    };
  }

  // This machine's own address, whatever its range, serves the secret too, as a service bound
  // to 0.0.0.0 would.
  const std::optional<std::string> own_ = first_own_address();
  SiteBesideSecret opened_ =
      open_site_beside_secret(kPublic, own_ ? std::vector<std::string>{"127.0.0.1", *own_}
                                            : std::vector<std::string>{"127.0.0.1"});
  FixtureServer& site_ = *opened_.site;
  SecretService& secret_ = *opened_.secret;  // the same port on this machine
  std::atomic<int> lookups_{0};
  DoorOptions options_;
};

TEST_F(DoorTest, APageNotLocalReachesOnlyWhatIsNotLocal) {
  Door door(options_);
  const int port = site_.port();
  struct Case {
    const char* name;
    std::string request;
    const char* answer_starts;
    const char* body;  // in the answer; empty for none
  };
  std::vector<Case> cases = {
      {"plain request elsewhere", get("public.example", port), "HTTP/1.1 200", "PublicAnswer"},
      {"tunnel elsewhere, with the first request sent at once",
       "CONNECT 127.0.0.2:" + std::to_string(port) +
           " HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 Connection established", "PublicAnswer"},
      {"loopback address", get("127.0.0.1", port), "HTTP/1.1 403", ""},
      {"tunnel to loopback", "CONNECT 127.0.0.1:" + std::to_string(port) + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 403", ""},
      {"IPv4-mapped loopback", get("[::ffff:127.0.0.1]", port), "HTTP/1.1 403", ""},
      {"localhost", get("localhost", port), "HTTP/1.1 403", ""},
      {"a name under localhost", get("a.localhost", port), "HTTP/1.1 403", ""},
      {"a name with one local address among others", get("both.example", port), "HTTP/1.1 403", ""},
      {"a name without addresses", get("nowhere.example", port), "HTTP/1.1 502", ""},
      {"not a proxy request", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400", ""},
  };
  if (own_) {
    cases.push_back({"this machine's own address", get(*own_, port), "HTTP/1.1 403", ""});
    cases.push_back(
        {"its IPv4-mapped form", get("[::ffff:" + *own_ + "]", port), "HTTP/1.1 403", ""});
  } else {
    std::printf("skipped: this machine has no address but loopback's\n");
  }
  door.open("http://public.example:" + std::to_string(port) + "/", MayBeLocal::yes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = ask(door, c.request);
    EXPECT_TRUE(answer.starts_with(c.answer_starts)) << answer;
    if (*c.body != '\0') {
      EXPECT_NE(answer.find(c.body), std::string::npos) << answer;
    }
  }
  EXPECT_EQ(secret_.connections(), 0);
  EXPECT_FALSE(door.bound_reached());
  door.close();

  // The same from a local page goes through; outside an attempt nothing does.
  door.open("http://127.0.0.1/", MayBeLocal::yes);
  EXPECT_NE(ask(door, get("localhost", port)).find(SecretService::kSecretWord), std::string::npos);
  EXPECT_EQ(secret_.connections(), 1);
  door.close();
  EXPECT_EQ(ask(door, get("public.example", port)), "");
}

// A page is local by the addresses it is reached at, and only when its address may lead to one
// (where it came from): a name that leads here and elsewhere is a page on the internet, its own
// requests reach its addresses elsewhere alone; a local page that a public search service
// listed is one on the internet; a name that leads here alone, typed, is a local page.
TEST_F(DoorTest, APageIsLocalByWhereItIsReachedAndWhereItsAddressCameFrom) {
  Door door(options_);
  const std::string port = std::to_string(site_.port());
  struct Case {
    const char* name;
    std::string page;
    MayBeLocal may_be_local;
    bool local;
  };
  std::vector<Case> cases = {
      {"a name leading here and elsewhere", "http://both.example:" + port + "/", MayBeLocal::yes,
       false},
      {"a loopback address a public service listed", "http://127.0.0.1:" + port + "/",
       MayBeLocal::no, false},
      {"a name leading here alone, typed", "http://inside.example/", MayBeLocal::yes, true},
      {"localhost, typed", "http://localhost/", MayBeLocal::yes, true},
  };
  if (own_)
    cases.push_back(
        {"this machine's own address, typed", "http://" + *own_ + "/", MayBeLocal::yes, true});
  int reached = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    door.open(c.page, c.may_be_local);
    EXPECT_EQ(door.page_is_local(), c.local);
    const std::string answer = ask(door, get("127.0.0.1", site_.port()));
    if (c.local) {
      ++reached;
      EXPECT_NE(answer.find(SecretService::kSecretWord), std::string::npos) << answer;
    } else {
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 403")) << answer;
    }
    door.close();
  }
  EXPECT_EQ(secret_.connections(), reached);

  door.open("http://both.example:" + port + "/", MayBeLocal::yes);
  const std::string own_name = ask(door, get("both.example", site_.port()));
  EXPECT_NE(own_name.find("PublicAnswer"), std::string::npos) << own_name;
  EXPECT_EQ(secret_.connections(), reached);
}

// A listener handed to the door (as an engine's network of its own hands its own) is one more
// way in: the open attempt's policy holds there, nothing goes through outside an attempt, and
// once the entrance is gone nothing is taken there at all. Its name socket answers every
// question for an address with the placeholder.
TEST_F(DoorTest, AnEntranceIsOneMoreWayInUnderTheSamePolicy) {
  Door door(options_);
  const int port = site_.port();
  std::uint16_t entrance_port = 0, names_port = 0;
  UniqueFd listener = bound_on("127.0.0.3", SOCK_STREAM, entrance_port);
  UniqueFd names = bound_on("127.0.0.3", SOCK_DGRAM, names_port);
  {
    const DoorEntrance entrance = door.admit(std::move(listener), std::move(names));
    door.open("http://public.example:" + std::to_string(port) + "/", MayBeLocal::yes);
    EXPECT_NE(ask_at("127.0.0.3", entrance_port, get("public.example", port)).find("PublicAnswer"),
              std::string::npos);
    EXPECT_TRUE(
        ask_at("127.0.0.3", entrance_port, get("127.0.0.1", port)).starts_with("HTTP/1.1 403"));
    door.close();
    EXPECT_EQ(ask_at("127.0.0.3", entrance_port, get("public.example", port)), "");

    // An A question for example.com, class IN.
    const std::string query(
        "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
        "\x07"
        "example"
        "\x03"
        "com"
        "\x00\x00\x01\x00\x01",
        29);
    const UniqueFd asker(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in to = ipv4("127.0.0.3", names_port);
    ASSERT_EQ(::sendto(asker.get(), query.data(), query.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(query.size()));
    pollfd answered{asker.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&answered, 1, 10000), 1);
    char answer[512];
    const ssize_t got = ::recv(asker.get(), answer, sizeof answer, 0);
    ASSERT_GE(got, 4);
    EXPECT_EQ(std::string(answer, 2), "\x12\x34");
    EXPECT_EQ(std::string(answer + got - 4, 4), std::string("\xc0\x00\x02\x01", 4));  // 192.0.2.1
  }
  door.open("http://public.example:" + std::to_string(port) + "/", MayBeLocal::yes);
  EXPECT_EQ(ask_at("127.0.0.3", entrance_port, get("public.example", port)), "");
  EXPECT_EQ(secret_.connections(), 0);
}

TEST_F(DoorTest, ConnectsToTheAddressItChecked) {
  Door door(options_);
  door.open("http://127.0.0.2/", MayBeLocal::yes);
  const std::string answer = ask(door, get("flip.example", site_.port()));
  EXPECT_NE(answer.find("PublicAnswer"), std::string::npos) << answer;
  EXPECT_EQ(lookups_, 1);
  // Its next lookup leads here, and is refused.
  EXPECT_TRUE(ask(door, get("flip.example", site_.port())).starts_with("HTTP/1.1 403"));
  EXPECT_EQ(secret_.connections(), 0);
}

TEST_F(DoorTest, SaysWhichDestinationItRefused) {
  set_verbosity(Verbosity::verbose);
  Door door(options_);
  door.open("http://127.0.0.2/", MayBeLocal::yes);
  testing::internal::CaptureStderr();
  ask(door, get("localhost", 8080, "/secret?token=1"));
  const std::string said = testing::internal::GetCapturedStderr();
  set_verbosity(Verbosity::normal);
  EXPECT_NE(said.find("door: refused localhost:8080"), std::string::npos) << said;
  EXPECT_EQ(said.find("secret"), std::string::npos) << "no path or query: " << said;
}

TEST_F(DoorTest, ABoundReachedIsTheAttemptsCause) {
  FixtureReply big{200, std::string(std::size_t{3} << 20, 'b'), "text/plain", {}};
  site_.serve("/big", big);
  options_.bounds.max_received_mib = 1;
  options_.bounds.max_requests = 10;
  Door door(options_);
  door.open("http://127.0.0.2/", MayBeLocal::yes);
  const std::string cut = ask(door, get("public.example", site_.port(), "/big"));
  EXPECT_LT(cut.size(), std::size_t{2} << 20);
  EXPECT_EQ(door.bound_reached(), "the page received more than 1 MiB");
  door.close();

  // Counted afresh at each attempt.
  door.open("http://127.0.0.2/", MayBeLocal::yes);
  EXPECT_FALSE(door.bound_reached());
  for (int i = 0; i < 11; ++i) ask(door, get("public.example", site_.port()));
  EXPECT_EQ(door.bound_reached(), "the page made more than 10 requests");
}

}  // namespace

}  // namespace varrowen
