#include "engine/devtools_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "core/scope_exit.h"

namespace varrowen {

namespace {

using namespace std::chrono_literals;

// A pipe's two ends, both non-blocking, reading end first.
std::pair<UniqueFd, UniqueFd> pipe_pair() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == -1) return {};
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// The browser's side of a pipe, with the messages it sent written whole, each ended by NUL.
struct FakeBrowserSide {
  UniqueFd reads;   // our commands
  UniqueFd writes;  // its answers and events
  std::optional<DevToolsPipe> pipe;

  FakeBrowserSide() {
    auto [command_reader, command_writer] = pipe_pair();
    auto [answer_reader, answer_writer] = pipe_pair();
    reads = std::move(command_reader);
    writes = std::move(answer_writer);
    pipe.emplace(std::move(command_writer), std::move(answer_reader));
  }

  void send(const std::string& messages) {
    ASSERT_EQ(write(writes.get(), messages.data(), messages.size()),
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
TEST(DevToolsPipeTest, AFloodOfEventsHoldsNoWaitPastItsDeadline) {
  FakeBrowserSide browser;
  const int fd = browser.writes.get();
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
    event = browser.pipe->wait_for_event_until("Page.lifecycleEvent", "s", any_params,
                                               DevToolsPipe::Clock::now() + 200ms);
    try {
      browser.pipe->call("Browser.getVersion", nlohmann::json::object(), "",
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
TEST(DevToolsPipeTest, MessagesAlreadyReadWaitPastADeadline) {
  FakeBrowserSide browser;
  std::string messages = message(R"({"method":"Target.attachedToTarget","params":{}})");
  for (int i = 0; i < 100; ++i)
    messages += message(R"({"method":"Network.dataReceived","sessionId":"s","params":{}})");
  messages +=
      message(R"({"method":"Page.lifecycleEvent","sessionId":"s","params":{"name":"load"}})");
  browser.send(messages);
  ASSERT_TRUE(browser.pipe->wait_for_event_until("Target.attachedToTarget", "", any_params,
                                                 DevToolsPipe::Clock::now() + 60s));
  int seen = 0;
  browser.pipe->event_hook = [&seen](const nlohmann::json&) {
    ++seen;
    return false;
  };
  EXPECT_FALSE(browser.pipe->wait_for_event_until("Page.lifecycleEvent", "s", any_params,
                                                  DevToolsPipe::Clock::now() - 1ms));
  EXPECT_EQ(seen, 0);
  const auto load = browser.pipe->wait_for_event_until("Page.lifecycleEvent", "s", any_params,
                                                       DevToolsPipe::Clock::now() + 60s);
  ASSERT_TRUE(load.has_value());
  EXPECT_EQ(load->value("name", ""), "load");
  EXPECT_EQ(seen, 100);
}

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
