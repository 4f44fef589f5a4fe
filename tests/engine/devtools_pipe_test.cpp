#include "engine/devtools_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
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

  // Messages written whole, each ended by NUL, as the browser sends them.
  void send(const std::string& messages) {
    ASSERT_EQ(write(browser_writes.get(), messages.data(), messages.size()),
              static_cast<ssize_t>(messages.size()));
  }
};

std::string message(const std::string& json) {
  return json + std::string(1, '\0');
}

const auto any_params = [](const nlohmann::json&) { return true; };

// A page that floods the pipe with events: every wait still ends at its deadline, while the
// events go on coming. The pipe is made large and kept full, so that the reader, which takes
// 64 KiB at a time, never finds it empty; the flood stops on its own only after a wide guard,
// which a wait held by it would outlast.
TEST_F(DevToolsPipeTest, AFloodOfEventsHoldsNoWaitPastItsDeadline) {
  const int fd = browser_writes.get();
  fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  std::string events;
  for (int i = 0; i < 1000; ++i)
    events += message(R"({"method":"Network.dataReceived","sessionId":"s","params":{}})");
  std::size_t at = 0;
  // Writes what the pipe takes now; the events go round and round.
  const auto top_up = [&] {
    for (;;) {
      const ssize_t written = write(fd, events.data() + at, events.size() - at);
      if (written <= 0) return;
      at = (at + static_cast<std::size_t>(written)) % events.size();
    }
  };
  top_up();
  std::atomic<bool> stop{false};
  std::atomic<bool> flood_gave_up{false};
  std::thread flood([&] {
    const auto guard = std::chrono::steady_clock::now() + 60s;
    while (!stop) {
      if (std::chrono::steady_clock::now() > guard) {
        flood_gave_up = true;
        return;
      }
      pollfd room{fd, POLLOUT, 0};
      if (poll(&room, 1, 10) > 0) top_up();
    }
  });
  std::optional<nlohmann::json> event;
  std::optional<std::string> broken;
  {
    const ScopeExit stop_flood([&]() noexcept {
      stop = true;
      flood.join();
    });
    event = pipe.wait_for_event_until("Page.lifecycleEvent", "s", any_params,
                                      DevToolsPipe::Clock::now() + 200ms);
    try {
      pipe.call("Browser.getVersion", nlohmann::json::object(), "",
                DevToolsPipe::Clock::now() + 200ms);
    } catch (const DevToolsBroken& error) {
      broken = error.what();
    }
    EXPECT_FALSE(flood_gave_up) << "a wait went on until the flood stopped";
  }
  EXPECT_FALSE(event.has_value());
  EXPECT_EQ(broken, "the browser did not answer in time");
}

// Messages read with an earlier one and not taken yet wait for the next call: one whose
// deadline has passed takes none of them, and a later one finds them all.
TEST_F(DevToolsPipeTest, MessagesAlreadyReadWaitPastADeadline) {
  std::string messages = message(R"({"method":"Target.attachedToTarget","params":{}})");
  for (int i = 0; i < 100; ++i)
    messages += message(R"({"method":"Network.dataReceived","sessionId":"s","params":{}})");
  messages +=
      message(R"({"method":"Page.lifecycleEvent","sessionId":"s","params":{"name":"load"}})");
  send(messages);
  ASSERT_TRUE(pipe.wait_for_event_until("Target.attachedToTarget", "", any_params,
                                        DevToolsPipe::Clock::now() + 60s));
  int seen = 0;
  pipe.event_hook = [&seen](const nlohmann::json&) {
    ++seen;
    return false;
  };
  EXPECT_FALSE(pipe.wait_for_event_until("Page.lifecycleEvent", "s", any_params,
                                         DevToolsPipe::Clock::now() - 1ms));
  EXPECT_EQ(seen, 0);
  const auto load = pipe.wait_for_event_until("Page.lifecycleEvent", "s", any_params,
                                              DevToolsPipe::Clock::now() + 60s);
  ASSERT_TRUE(load.has_value());
  EXPECT_EQ(load->value("name", ""), "load");
  EXPECT_EQ(seen, 101);  // the events between, and the load, which the hook is shown too
}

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
  for (const char* name : {"init", "DOMContentLoaded", "load"})
    send(message(nlohmann::json{
        {"method", "Page.lifecycleEvent"}, {"sessionId", "s"}, {"params", {{"name", name}}}}
                     .dump()));
  const auto named = [](const char* name) {
    return [name](const nlohmann::json& params) { return params.value("name", "") == name; };
  };
  const auto deadline = DevToolsPipe::Clock::now() + 30s;
  pipe.wait_for_event("Page.lifecycleEvent", "s", named("DOMContentLoaded"), deadline);
  EXPECT_EQ(seen, (std::vector<std::string>{"init", "DOMContentLoaded"}));
  pipe.wait_for_event("Page.lifecycleEvent", "s", named("load"), deadline);
  EXPECT_EQ(seen, (std::vector<std::string>{"init", "DOMContentLoaded", "load"}));
}

// The browser's side of a conversation, read a message at a time: what our side sent within
// `wait`, or nothing.
class BrowserEnd {
 public:
  explicit BrowserEnd(const UniqueFd& commands) : commands_(commands) {}

  std::optional<nlohmann::json> next(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (const auto end = read_.find('\0'); end != std::string::npos) {
        auto message = nlohmann::json::parse(read_.substr(0, end));
        read_.erase(0, end + 1);
        return message;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd ready{commands_.get(), POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(commands_.get(), buffer, sizeof buffer);
      if (got > 0) read_.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  const UniqueFd& commands_;
  std::string read_;
};

// A tab whose frames are ours gets them while we wait for anything, one at a time, each asked
// only once the one before is answered; a frame the browser refuses ends them, and so does
// naming no tab. The answers to the frames are not taken for the call's.
TEST_F(DevToolsPipeTest, FramesAreAskedOneAtATimeUntilRefused) {
  struct Seen {
    int frames = 0;
    int frames_while_one_was_open = 0;
    int frames_after_the_refusal = 0;
    int frames_after_the_end = 0;
    std::vector<std::string> wrong;  // what was asked otherwise than a frame of "s"
  } seen;
  std::thread browser([this, &seen] {
    BrowserEnd end(commands_[0]);
    const auto answer = [this](long long id, const std::string& what) {
      send(message(R"({"id":)" + std::to_string(id) + "," + what + "}"));
    };
    const auto is_frame = [&seen](const nlohmann::json& asked) {
      if (asked.value("method", "") != "HeadlessExperimental.beginFrame") return false;
      if (asked.value("sessionId", "") != "s" || !asked["params"].value("noDisplayUpdates", false))
        seen.wrong.push_back(asked.dump());
      ++seen.frames;
      return true;
    };
    long long first_call = 0;
    // Two frames answered at once, the third left open for a while, then refused.
    while (seen.frames < 3) {
      auto asked = end.next(10s);
      if (!asked) return;
      if (!is_frame(*asked)) {
        first_call = asked->value("id", 0LL);
        continue;
      }
      if (seen.frames < 3)
        answer(asked->value("id", 0LL), R"("result":{"hasDamage":false})");
      else {
        const long long open = asked->value("id", 0LL);
        while (auto more = end.next(150ms)) {
          if (is_frame(*more))
            ++seen.frames_while_one_was_open;
          else
            first_call = more->value("id", 0LL);
        }
        answer(open, R"("error":{"code":-32000,"message":"refused"})");
      }
    }
    while (auto more = end.next(150ms)) {
      if (is_frame(*more))
        ++seen.frames_after_the_refusal;
      else
        first_call = more->value("id", 0LL);
    }
    answer(first_call, R"("result":{"value":1})");
    // The second call, made with no tab named.
    auto second = end.next(10s);
    if (!second) return;
    while (auto more = end.next(150ms))
      if (is_frame(*more)) ++seen.frames_after_the_end;
    answer(second->value("id", 0LL), R"("result":{"value":2})");
  });
  const ScopeExit join([&browser]() noexcept {
    if (browser.joinable()) browser.join();
  });
  pipe.give_frames("s");
  const auto first = pipe.call("Runtime.evaluate", nlohmann::json::object(), "s",
                               DevToolsPipe::Clock::now() + 30s);
  EXPECT_EQ(first.value("value", 0), 1);
  pipe.give_frames("s");
  pipe.give_frames({});
  const auto second = pipe.call("Runtime.evaluate", nlohmann::json::object(), "s",
                                DevToolsPipe::Clock::now() + 30s);
  EXPECT_EQ(second.value("value", 0), 2);
  browser.join();
  EXPECT_EQ(seen.frames, 3);
  EXPECT_EQ(seen.frames_while_one_was_open, 0);
  EXPECT_EQ(seen.frames_after_the_refusal, 0);
  EXPECT_EQ(seen.frames_after_the_end, 0);
  EXPECT_TRUE(seen.wrong.empty()) << seen.wrong.front();
}

}  // namespace

}  // namespace varrowen
