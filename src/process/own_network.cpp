#include "process/own_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/verbosity.h"
#include "process/child_process.h"

namespace varrowen {

namespace {

// A child that cannot make its network sends this, its errno and the step that failed.
constexpr char kFailed = 'e';
constexpr std::size_t kFailureBytes = 64;

// Writes `text` into an existing file; the kernel takes an id map in one write.
bool write_text(const char* path, const char* text, std::size_t length) noexcept {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd == -1) return false;
  const bool whole = write(fd, text, length) == static_cast<ssize_t>(length);
  close(fd);
  return whole;
}

// "ID ID 1\n" into `out` (room for 40), without allocating; gives its length.
std::size_t id_map_line(char* out, unsigned id) noexcept {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + id % 10);
    id /= 10;
  } while (id != 0);
  std::size_t at = 0;
  for (int twice = 0; twice < 2; ++twice) {
    for (std::size_t i = count; i > 0; --i) out[at++] = digits[i - 1];
    out[at++] = ' ';
  }
  out[at++] = '1';
  out[at++] = '\n';
  return at;
}

// Our own ids, mapped to themselves in the new user namespace. setgroups must be denied
// before an unprivileged process may write its gid map.
bool map_own_ids(uid_t uid, gid_t gid) noexcept {
  char line[40];
  if (!write_text("/proc/self/setgroups", "deny", 4)) return false;
  if (!write_text("/proc/self/uid_map", line, id_map_line(line, uid))) return false;
  return write_text("/proc/self/gid_map", line, id_map_line(line, gid));
}

bool loopback_up() noexcept {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd == -1) return false;
  ifreq request{};
  std::memcpy(request.ifr_name, "lo", 3);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

// A socket of `type` bound to 127.0.0.1:`port`, listening when it is a stream; -1 on failure.
int bound_socket(int type, std::uint16_t port) noexcept {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd == -1) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      (type == SOCK_STREAM && listen(fd, SOMAXCONN) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Our file in place of /etc/resolv.conf, in a mount namespace whose mounts no longer reach
// ours. A system without the file uses 127.0.0.1 as its name server already.
bool point_names_here(const char* resolver_file) noexcept {
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount(resolver_file, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0) return true;
  return errno == ENOENT && access("/etc/resolv.conf", F_OK) != 0;
}

bool hand_back(int to, int listener, int names) noexcept {
  const int fds[2] = {listener, names};
  const std::size_t count = names == -1 ? 1 : 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
  char byte = 'n';
  iovec data{&byte, 1};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(count * sizeof(int));
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(count * sizeof(int));
  std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
  return sendmsg(to, &message, MSG_NOSIGNAL) == 1;
}

}  // namespace

bool enter_own_network(const OwnNetworkPlan& plan) noexcept {
  // Which step failed goes to the parent with its errno, for -v to say.
  const auto failed = [&plan](const char* step) noexcept {
    char message[kFailureBytes] = {kFailed};
    const int error = errno;
    std::memcpy(message + 1, &error, sizeof error);
    const std::size_t length = std::min(std::strlen(step), sizeof message - 1 - sizeof error);
    std::memcpy(message + 1 + sizeof error, step, length);
    send(plan.hand_back, message, 1 + sizeof error + length, MSG_NOSIGNAL);
    return false;
  };
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  const pid_t parent = getppid();
  int namespaces = CLONE_NEWNET;
  if (plan.resolver_file != nullptr) namespaces |= CLONE_NEWNS;
  // Root may make a network without one; anyone else needs a user namespace to own it.
  if (uid != 0) namespaces |= CLONE_NEWUSER;
  if (unshare(namespaces) != 0) return failed("unshare");
  // New credentials may have cleared the death signal: it is set again, and the parent checked.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) == -1 || getppid() != parent) return failed("prctl");
  if (uid != 0 && !map_own_ids(uid, gid)) return failed("the user namespace's id maps");
  if (plan.resolver_file != nullptr && !point_names_here(plan.resolver_file))
    return failed("the resolver file's mount");
  if (!loopback_up()) return failed("loopback up");
  const int listener = bound_socket(SOCK_STREAM, plan.port);
  if (listener == -1) return failed("the listener");
  const int names = plan.resolver_file != nullptr ? bound_socket(SOCK_DGRAM, 53) : -1;
  if (plan.resolver_file != nullptr && names == -1) {
    close(listener);
    return failed("the name socket");
  }
  const bool handed = hand_back(plan.hand_back, listener, names);
  close(listener);
  if (names != -1) close(names);
  return handed;
}

OwnNetworkEnds receive_own_network(int ours, Deadline deadline) {
  const char* const what = "the child's own network";
  if (!wait_ready(ours, POLLIN, deadline))
    throw std::system_error(std::make_error_code(std::errc::timed_out), what);
  int fds[2] = {-1, -1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
  char data[kFailureBytes] = {};
  iovec vector{data, sizeof data};
  msghdr message{};
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  while ((got = recvmsg(ours, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT)) == -1 && errno == EINTR) {
  }
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    std::memcpy(fds, CMSG_DATA(header), std::min(count, std::size_t{2}) * sizeof(int));
  }
  OwnNetworkEnds ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
  if (got == 1 && ends.listener && (message.msg_flags & MSG_CTRUNC) == 0) return ends;
  int error = EPROTO;  // it ended without a word, or sent what it never sends
  std::string step = what;
  if (got > static_cast<ssize_t>(sizeof error) && data[0] == kFailed) {
    std::memcpy(&error, data + 1, sizeof error);
    step.append(": ").append(data + 1 + sizeof error,
                             static_cast<std::size_t>(got) - 1 - sizeof error);
  }
  throw std::system_error(error, std::generic_category(), step);
}

std::optional<std::string> probe_own_network(bool with_names) {
  try {
    // A program that ends at once; whether it runs matters not: the network is made first.
    SpawnOptions options;
    options.own_network = OwnNetwork{0, with_names ? "/dev/null" : ""};
    ChildProcess probe = ChildProcess::spawn({"/bin/true"}, options);
    probe.kill();
  } catch (const std::system_error& error) {
    return std::string(with_names ? "this system gives wkhtmltopdf no network of its own ("
                                  : "this system gives no program a network of its own (") +
           error.what() +
           "): the engines reach the network as this program does, held to the door by their "
           "proxy settings and, under wkhtmltopdf, by a port rule where the kernel has one";
  }
  return std::nullopt;
}

namespace {

// Asked once, and told once under -v.
std::optional<std::string> told_once(bool with_names) {
  auto why = probe_own_network(with_names);
  if (why && verbosity() == Verbosity::verbose) {
    const std::string line = *why + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return why;
}

}  // namespace

std::optional<std::string> own_network_refused() {
  static const std::optional<std::string> refused = told_once(false);
  return refused;
}

std::optional<std::string> own_network_with_names_refused() {
  // Without a network of its own there is none with names either, and that was told.
  if (auto why = own_network_refused()) return why;
  static const std::optional<std::string> refused = told_once(true);
  return refused;
}

}  // namespace varrowen
