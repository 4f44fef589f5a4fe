// A child in a network of its own: it reaches the listener it handed back, and nothing of ours.
#include "process/own_network.h"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <system_error>

#include "process/child_process.h"
#include "support/files.h"
#include "support/refused_calls.h"
#include "support/secret_service.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The first IPv4 address of this machine that is not loopback; empty when it has none.
std::string own_address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  for (const ifaddrs* at = list; at != nullptr && found.empty(); at = at->ifa_next) {
    if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET) continue;
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
    if ((ntohl(v4->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr) found = text;
  }
  freeifaddrs(list);
  return found;
}

std::string connect_to(const std::string& address, int port) {
  return "exec 3<>/dev/tcp/" + address + "/" + std::to_string(port);
}

class OwnNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = own_network_refused()) GTEST_SKIP() << *why;
  }
};

// What the child tries, in a grandchild to show that what it starts is held too; only the
// handed-back listener, on the port it was made at, answers.
TEST_F(OwnNetworkTest, ReachesTheHandedBackListenerAndNothingOfOurs) {
  // On every address of this machine, 127.0.0.1 and its own among them.
  const SecretService ours(0, {"0.0.0.0"});
  const std::string machine = own_address();
  SpawnOptions options;
  options.own_network = OwnNetwork{static_cast<std::uint16_t>(ours.port()), {}};
  struct Case {
    const char* name;
    std::string address;
    int status;
  };
  const Case cases[] = {
      {"the listener, on 127.0.0.1 at its port", "127.0.0.1", 0},
      {"the same port on another loopback address", "127.0.0.2", 1},
      {"this machine's own address", machine, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.address.empty()) continue;  // no address but loopback here
    auto child = ChildProcess::spawn(
        {"/bin/bash", "-c", "bash -c '" + connect_to(c.address, ours.port()) + "'"}, options);
    const OwnNetworkEnds ends = child.take_own_network();
    ASSERT_TRUE(ends.listener);
    EXPECT_FALSE(ends.names) << "no name socket was asked for";
    EXPECT_EQ(child.wait_for(10s), c.status);
    pollfd waiting{ends.listener.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), c.status == 0 ? 1 : 0);
  }
  EXPECT_EQ(ours.connections(), 0);
}

// Asked for names, the child's /etc/resolv.conf is our file, and its queries to 127.0.0.1:53
// come to the handed-back socket; ours is untouched.
TEST_F(OwnNetworkTest, NamesGoToTheHandedBackSocket) {
  if (auto why = own_network_with_names_refused()) GTEST_SKIP() << *why;
  TempDir dir;
  const fs::path resolver = dir.path() / "resolv.conf";
  write_file(resolver, kOwnNetworkResolverText);
  const std::string before = file_bytes("/etc/resolv.conf");
  const fs::path seen = dir.path() / "seen";
  SpawnOptions options;
  options.own_network = OwnNetwork{1, resolver};
  auto child = ChildProcess::spawn(
      {"/bin/bash", "-c", "cat /etc/resolv.conf > \"$1\"; echo query > /dev/udp/127.0.0.1/53",
       "bash", seen.string()},
      options);
  const OwnNetworkEnds ends = child.take_own_network();
  ASSERT_TRUE(ends.listener);
  ASSERT_TRUE(ends.names);
  EXPECT_EQ(child.wait_for(10s), 0);
  EXPECT_EQ(file_bytes(seen), kOwnNetworkResolverText);
  std::array<char, 64> datagram{};
  EXPECT_EQ(::recv(ends.names.get(), datagram.data(), datagram.size(), MSG_DONTWAIT), 6);
  EXPECT_EQ(std::string(datagram.data(), 6), "query\n");
  EXPECT_EQ(file_bytes("/etc/resolv.conf"), before);
}

// Run by root, the network is given to a child of another user too: in a user namespace of its
// own, with its own ids, which its program sees.
TEST_F(OwnNetworkTest, NotRootTheChildKeepsItsOwnIds) {
  if (geteuid() != 0) GTEST_SKIP() << "run as root, this test runs a child as nobody";
  constexpr int kCannotDrop = 99;
  constexpr int kRefusedToUsers = 98;
  // In a process of its own, since the ids cannot be taken back.
  const pid_t tester = fork();
  ASSERT_NE(tester, -1);
  if (tester == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      _exit(kCannotDrop);
    // Changed ids made us undumpable, and our /proc files root's: a user's own start is not.
    if (prctl(PR_SET_DUMPABLE, 1) != 0) _exit(kCannotDrop);
    // A user may be refused a namespace where root is not: in a chroot, for one.
    if (probe_own_network()) _exit(kRefusedToUsers);
    try {
      SpawnOptions options;
      options.own_network = OwnNetwork{1, {}};
      auto child = ChildProcess::spawn(
          {"/bin/bash", "-c",
           "test \"$(id -u):$(id -g)\" = 65534:65534 && exec 3<>/dev/tcp/127.0.0.1/1"},
          options);
      const OwnNetworkEnds ends = child.take_own_network();  // listening while the child runs
      _exit(ends.listener && child.wait_for(10s) == 0 ? 0 : 1);
    } catch (...) {
      _exit(4);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotDrop) GTEST_SKIP() << "cannot become nobody here";
  if (WEXITSTATUS(status) == kRefusedToUsers)
    GTEST_SKIP() << "this system gives a user no network of its own (a chroot, say)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Where namespaces are forbidden, the probe says so, and a child asked to have its own network
// is not started: it would run with ours.
TEST(OwnNetworkRefusedTest, TheProbeSaysWhyAndNoChildRunsWithOurNetwork) {
  constexpr int kCannotRefuse = 99;
  const pid_t tester = fork();
  ASSERT_NE(tester, -1);
  if (tester == 0) {
    if (!refuse_system_calls({SYS_unshare}, EPERM)) _exit(kCannotRefuse);
    const auto why = probe_own_network();
    if (!why || why->find("no program a network of its own (the child's own network: unshare: ") ==
                    std::string::npos)
      _exit(1);
    SpawnOptions options;
    options.own_network = OwnNetwork{1, {}};
    try {
      ChildProcess::spawn({"/bin/true"}, options);
      _exit(2);
    } catch (const std::system_error&) {
    }
    _exit(ChildProcess::spawn({"/bin/true"}).wait_for(10s) == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotRefuse) GTEST_SKIP() << "no seccomp filter here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

}  // namespace varrowen
