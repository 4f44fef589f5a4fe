#include "support/socket_watch.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "support/process_probe.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(10);

// The socket inodes the processes hold open.
std::set<std::string> socket_inodes(const std::vector<pid_t>& pids) {
  std::set<std::string> inodes;
  for (const pid_t pid : pids) {
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      const std::string target = fs::read_symlink(entry.path(), error).string();
      if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
  }
  return inodes;
}

// Chromium's resolver asks the kernel whether IPv6 reaches the internet by connecting a UDP
// socket to this address at port 443, and sends nothing on it: the answer is a route lookup.
constexpr const char* kRouteProbe = "2001:4860:4860::8888";

// An address and port as /proc/net writes them: the address's 32-bit words in the machine's
// order, in hex, then the port.
std::string proc_form(const std::string& address, std::uint16_t port) {
  unsigned char bytes[16] = {};
  const bool v4 = inet_pton(AF_INET, address.c_str(), bytes) == 1;
  if (!v4 && inet_pton(AF_INET6, address.c_str(), bytes) != 1) return {};
  std::string text;
  for (std::size_t at = 0; at < (v4 ? 4U : 16U); at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", word);
    text += hex;
  }
  char hex_port[6];
  std::snprintf(hex_port, sizeof hex_port, "%04X", port);
  return text + ":" + hex_port;
}

}  // namespace

SocketWatch::SocketWatch(pid_t root, std::uint16_t door_port)
    : root_(root), door_port_(door_port), thread_([this] { look(); }) {}

SocketWatch::~SocketWatch() {
  ending_ = true;
  thread_.join();
}

std::set<std::string> SocketWatch::strays() const {
  const std::lock_guard lock(mutex_);
  return strays_;
}

void SocketWatch::look() {
  const std::string door_v4 = proc_form("127.0.0.1", door_port_);
  const std::string door_mapped = proc_form("::ffff:127.0.0.1", door_port_);
  const std::string route_probe = proc_form(kRouteProbe, 443);
  while (!ending_) {
    const std::set<std::string> inodes = socket_inodes(process_tree_of(root_));
    for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) {
      std::ifstream in(std::string("/proc/net/") + table);
      std::string line;
      std::getline(in, line);  // the column names
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        if (!inodes.contains(inode)) continue;
        const bool tcp = std::string(table).starts_with("tcp");
        if (tcp ? remote == door_v4 || remote == door_mapped : remote == route_probe) continue;
        const std::lock_guard lock(mutex_);
        strays_.insert(std::string(table) + " " + local + " -> " + remote);
      }
    }
    std::this_thread::sleep_for(kLookEvery);
  }
}

}  // namespace varrowen
