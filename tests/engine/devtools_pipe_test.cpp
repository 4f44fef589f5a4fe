#include "engine/devtools_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>

#include "core/scope_exit.h"

namespace varrowen {

namespace {

using namespace std::chrono_literals;

// poll() itself can fail (out of kernel memory); here it is made to, by a limit of no
// descriptors at all. That ends the conversation as a breach by the browser would, so that the
// browser is killed rather than spoken to again in the middle of an answer.
TEST(DevToolsPipeTest, AFailedWaitBreaksTheConversation) {
  int commands[2];
  int answers[2];
  ASSERT_EQ(pipe2(commands, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(answers, O_CLOEXEC | O_NONBLOCK), 0);
  const UniqueFd browser_reads(commands[0]);
  const UniqueFd browser_writes(answers[1]);
  DevToolsPipe pipe{UniqueFd(commands[1]), UniqueFd(answers[0])};

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  std::optional<std::string> broken;
  {
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const ScopeExit restore([&old]() noexcept { setrlimit(RLIMIT_NOFILE, &old); });
    try {
      pipe.call("Browser.getVersion", nlohmann::json::object(), "",
                DevToolsPipe::Clock::now() + 30s);
    } catch (const DevToolsBroken& error) {
      broken = error.what();
    }
  }
  ASSERT_TRUE(broken.has_value());
  EXPECT_TRUE(broken->starts_with("the browser's pipe failed")) << *broken;
}

}  // namespace

}  // namespace varrowen
