#include "core/descriptor_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "core/unique_fd.h"

namespace varrowen {

using namespace std::chrono_literals;

namespace {

// Its reading end first; the writing end non-blocking.
std::pair<UniqueFd, UniqueFd> pipe_pair() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) == -1) return {};
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

struct EnoughChecks : std::runtime_error {
  EnoughChecks() : std::runtime_error("enough") {}
};

TEST(WaitReadyTest, ReadyDeadlineOrCheck) {
  auto [reader, writer] = pipe_pair();
  ASSERT_TRUE(reader && writer);
  EXPECT_TRUE(wait_ready(writer.get(), POLLOUT, Deadline::max()));
  EXPECT_FALSE(wait_ready(reader.get(), POLLIN, std::chrono::steady_clock::now() + 20ms));
  EXPECT_FALSE(wait_ready(reader.get(), POLLIN, std::chrono::steady_clock::now() - 1s));
  // Far beyond what poll's int of milliseconds holds, the check still comes round again; the
  // deadline is only a guard against hanging.
  for (const Deadline deadline : {std::chrono::steady_clock::now() + 30s,
                                  std::chrono::steady_clock::now() + 24h * 30, Deadline::max()}) {
    int checks = 0;
    EXPECT_THROW(wait_ready(reader.get(), POLLIN, deadline,
                            [&] {
                              if (++checks == 3) throw EnoughChecks();
                            }),
                 EnoughChecks);
  }
  ASSERT_EQ(write(writer.get(), "x", 1), 1);
  EXPECT_TRUE(wait_ready(reader.get(), POLLIN, Deadline::max()));
}

// A descriptor that is always ready (a browser flooding its pipe with events) must not hold a
// wait past its deadline: the reader's loop would never end.
TEST(WaitReadyTest, APassedDeadlineEndsTheWaitWhateverIsReady) {
  struct Case {
    const char* name;
    short events;
    bool on_reader;
    bool writer_closed;
  };
  const Case cases[] = {
      {"bytes waiting", POLLIN, true, false},
      {"room to write", POLLOUT, false, false},
      {"hung up", POLLIN, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [reader, writer] = pipe_pair();
    ASSERT_TRUE(reader && writer);
    ASSERT_EQ(write(writer.get(), "x", 1), 1);
    if (c.writer_closed) writer.reset();
    const int fd = c.on_reader ? reader.get() : writer.get();
    EXPECT_TRUE(wait_ready(fd, c.events, std::chrono::steady_clock::now() + 60s));
    EXPECT_FALSE(wait_ready(fd, c.events, std::chrono::steady_clock::now() - 1ms));
    int checks = 0;
    EXPECT_FALSE(
        wait_ready(fd, c.events, std::chrono::steady_clock::now() - 1ms, [&] { ++checks; }));
    EXPECT_EQ(checks, 1) << "the check runs even when the deadline has passed";
  }
}

// Through a non-blocking pipe far smaller than the text, read at its own pace.
TEST(WriteAllTest, WaitsForRoomUntilAllIsWritten) {
  auto [reader, writer] = pipe_pair();
  ASSERT_TRUE(reader && writer);
  std::string text(1 << 20, 'x');
  for (std::size_t i = 0; i < text.size(); i += 4099) text[i] = static_cast<char>('a' + i % 26);
  std::string got;
  std::thread drain([&, fd = reader.get()] {
    char buffer[1000];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
  });
  const std::error_code error =
      write_all(writer.get(), text, std::chrono::steady_clock::now() + 60s);
  writer.reset();
  drain.join();
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(got, text);
}

TEST(WriteAllTest, SaysWhatStoppedIt) {
  {
    auto [reader, writer] = pipe_pair();
    ASSERT_TRUE(reader && writer);
    // Nobody reads: the pipe fills, and the deadline comes.
    EXPECT_EQ(
        write_all(writer.get(), std::string(1 << 20, 'x'), std::chrono::steady_clock::now() + 20ms),
        std::errc::timed_out);
  }
  {
    auto [reader, writer] = pipe_pair();
    ASSERT_TRUE(reader && writer);
    reader.reset();
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    const std::error_code error = write_all(writer.get(), "x", Deadline::max());
    sigaction(SIGPIPE, &old, nullptr);
    EXPECT_EQ(error, std::errc::broken_pipe);
  }
  {
    // A socket whose peer has gone (an engine's connection through the door): SIGPIPE is left
    // as it is, and would end this test were the socket written as a pipe is.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends), 0);
    const UniqueFd ours(ends[0]);
    close(ends[1]);
    EXPECT_EQ(write_all(ours.get(), "x", std::chrono::steady_clock::now() + 60s),
              std::errc::broken_pipe);
  }
}

}  // namespace

}  // namespace varrowen
