/*
 * Asks the kernel for its Landlock version and, from 4 up, builds a ruleset with one allowed port
 * and binds the calling thread to it through raw system calls.
 */
#include "process/tcp_port_rule.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varrowen {

namespace {

// Landlock's network rules (ABI 4), spelled out here: older kernel headers lack them.
struct LandlockRulesetAttr {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
};
struct __attribute__((packed)) LandlockNetPortAttr {
  std::uint64_t allowed_access;
  std::uint64_t port;
};
constexpr std::uint64_t kLandlockConnectTcp = 1u << 1;
constexpr int kLandlockRuleNetPort = 2;
constexpr long kLandlockNetAbi = 4;
constexpr unsigned kLandlockCreateRulesetVersion = 1u << 0;

long landlock_abi() noexcept {
  // With this flag the call makes no ruleset but returns the ABI version; a failure gives -1,
  // which compares as too old.
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, kLandlockCreateRulesetVersion);
}

}  // namespace

bool tcp_port_rules_supported() {
  return landlock_abi() >= kLandlockNetAbi;
}

bool restrict_tcp_to(std::uint16_t port) noexcept {
  if (landlock_abi() < kLandlockNetAbi) return true;
  // A handled right is denied unless a rule grants it; file access and TCP bind are not handled,
  // so stay unrestricted.
  const LandlockRulesetAttr ruleset{0, kLandlockConnectTcp};
  const int fd =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  if (fd < 0) return false;
  const LandlockNetPortAttr rule{kLandlockConnectTcp, port};
  // The order matters: without no_new_privs, restrict_self refuses a caller lacking CAP_SYS_ADMIN.
  const bool held = syscall(SYS_landlock_add_rule, fd, kLandlockRuleNetPort, &rule, 0) == 0 &&
                    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                    syscall(SYS_landlock_restrict_self, fd, 0) == 0;
  close(fd);
  return held;
}

}  // namespace varrowen
