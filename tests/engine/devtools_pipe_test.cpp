#include "engine/devtools_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/scope_exit.h"

namespace varrowen {

namespace {

using namespace std::chrono_literals;

// Our side of a pipe whose browser's side is the test's.
class DevToolsPipeTest : public ::testing::Test {
 protected:
  // Its reading end first.
  static std::array<UniqueFd, 2> made_pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
      throw std::system_error(errno, std::generic_category(), "pipe2");
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
  }

  std::array<UniqueFd, 2> commands_ = made_pipe();
  std::array<UniqueFd, 2> answers_ = made_pipe();
  DevToolsPipe pipe{std::move(commands_[1]), std::move(answers_[0])};
  const UniqueFd& browser_writes = answers_[1];
};

// poll() itself can fail (out of kernel memory); here it is made to, by a limit of no
// descriptors at all. That ends the conversation as a breach by the browser would, so that the
// browser is killed rather than spoken to again in the middle of an answer.
TEST_F(DevToolsPipeTest, AFailedWaitBreaksTheConversation) {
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

// A browser that has ended closed both its ends, and what we see of it first depends on when
// it ended: our command refused, or no answer to one it took. Either is the same cause.
TEST_F(DevToolsPipeTest, EitherEndClosedIsTheBrowserClosingItsPipe) {
  for (const bool reading_end : {true, false}) {
    SCOPED_TRACE(reading_end ? "its reading end" : "its writing end");
    std::array<UniqueFd, 2> commands = made_pipe();
    std::array<UniqueFd, 2> answers = made_pipe();
    DevToolsPipe tested{std::move(commands[1]), std::move(answers[0])};
    (reading_end ? commands[0] : answers[1]).reset();
    std::optional<std::string> broken;
    try {
      tested.call("Browser.getVersion", nlohmann::json::object(), "",
                  DevToolsPipe::Clock::now() + 30s);
    } catch (const DevToolsBroken& error) {
      broken = error.what();
    }
    EXPECT_EQ(broken, "the browser closed its pipe");
  }
}

// The hook is shown every event, the awaited one too: the tab's answers follow how far the
// document has got (its DOMContentLoaded among the lifecycle events the load's wait takes).
TEST_F(DevToolsPipeTest, TheHookSeesTheEventAWaitTakes) {
  std::vector<std::string> seen;
  pipe.event_hook = [&seen](const nlohmann::json& event) {
    seen.push_back(event["params"].value("name", ""));
    return false;
  };
  for (const char* name : {"init", "DOMContentLoaded", "load"}) {
    const std::string message =
        nlohmann::json{
            {"method", "Page.lifecycleEvent"}, {"sessionId", "s"}, {"params", {{"name", name}}}}
            .dump() +
        std::string(1, '\0');
    ASSERT_EQ(write(browser_writes.get(), message.data(), message.size()),
              static_cast<ssize_t>(message.size()));
  }
  const auto named = [](const char* name) {
    return [name](const nlohmann::json& params) { return params.value("name", "") == name; };
  };
  const auto deadline = DevToolsPipe::Clock::now() + 30s;
  pipe.wait_for_event("Page.lifecycleEvent", "s", named("DOMContentLoaded"), deadline);
  EXPECT_EQ(seen, (std::vector<std::string>{"init", "DOMContentLoaded"}));
  pipe.wait_for_event("Page.lifecycleEvent", "s", named("load"), deadline);
  EXPECT_EQ(seen, (std::vector<std::string>{"init", "DOMContentLoaded", "load"}));
}

}  // namespace

}  // namespace varrowen
