#include "engine/devtools_pipe.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include "core/byte_count.h"
#include "core/descriptor_io.h"

namespace varrowen {

using json = nlohmann::json;

namespace {

// Events nobody waits for (frame navigation, console messages) would otherwise pile up for the
// browser's whole life; the oldest go first.
constexpr std::size_t kMaxKeptEvents = 1000;
// Neither the parser nor a value's destructor recurses, but copying, comparing and dumping a
// json value do, once per level: an answer's result is copied out of its message, and a
// paused request's id is sent back to the browser. The bound keeps that recursion short; no
// message of the browser's nests anywhere near this deep.
constexpr int kMaxNesting = 64;

bool nested_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxNesting) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

// Writing to a browser that has died raises SIGPIPE, which would end the whole program: it is
// held back for this thread while we write, and one that our write raised is taken away.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;
  ~SigpipeHeld() {
    if (!was_pending_) {
      const timespec now{};
      while (sigtimedwait(&pipe_, nullptr, &now) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool was_pending_ = false;
};

const char* const kClosedItsPipe = "the browser closed its pipe";

// poll() on the pipe failed: the kernel's doing, not the browser's, but the conversation is
// cut off all the same, as by a breach.
[[noreturn]] void pipe_failed(const std::system_error& error) {
  throw DevToolsBroken(std::string("the browser's pipe failed (") + error.what() + ")");
}

}  // namespace

DevToolsPipe::DevToolsPipe(UniqueFd to_browser, UniqueFd from_browser)
    : to_browser_(std::move(to_browser)), from_browser_(std::move(from_browser)) {}

void DevToolsPipe::write_all(const std::string& message, Clock::time_point deadline) {
  const SigpipeHeld held;
  const std::string_view with_nul(message.data(), message.size() + 1);
  const std::error_code error =
      varrowen::write_all(to_browser_.get(), with_nul, deadline, while_waiting);
  if (error == std::errc::timed_out) throw DevToolsBroken("the browser took no command in time");
  // A browser that has ended is met here or at the next read, as it ended before or after the
  // command went: the cause is the same.
  if (error == std::errc::broken_pipe) throw DevToolsBroken(kClosedItsPipe);
  if (error) throw DevToolsBroken("the browser's pipe is closed");
}

long long DevToolsPipe::send(const std::string& method, const json& params,
                             const std::string& session, Clock::time_point deadline) {
  const long long id = next_id_++;
  json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  // Text that is not UTF-8 (in an address or the user's style sheet) must not end the attempt.
  const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
  try {
    write_all(text, deadline);
  } catch (const std::system_error& error) {
    pipe_failed(error);
  }
  return id;
}

std::optional<json> DevToolsPipe::receive_until(Clock::time_point until) {
  for (;;) {
    // Messages already read wait for the next call: taken past the deadline, a flood of
    // events would hold the wait for as long as it lasts.
    if (Clock::now() >= until) return std::nullopt;
    const auto end = received_.find('\0', scanned_);
    if (end != std::string::npos) {
      const std::string_view text(received_.data(), end);
      if (nested_too_deep(text)) throw DevToolsBroken("the browser sent a message nested too deep");
      json message = json::parse(text, nullptr, false);
      received_.erase(0, end + 1);
      scanned_ = 0;
      if (message.is_discarded() || !message.is_object())
        throw DevToolsBroken("the browser sent what is not a message");
      // The answer to a frame: the next may be asked.
      if (const auto id = message.find("id"); frame_asked_ != 0 && id != message.end() &&
                                              id->is_number_integer() && *id == frame_asked_) {
        frame_asked_ = 0;
        if (message.contains("error")) frames_for_.clear();
        continue;
      }
      return message;
    }
    scanned_ = received_.size();
    if (received_.size() > kMaxMessageBytes)
      throw DevToolsBroken("the browser sent a message over " + describe_bytes(kMaxMessageBytes));
    const Clock::time_point wake = frame_due(until).value_or(until);
    bool ready = false;
    try {
      ready = wait_ready(from_browser_.get(), POLLIN, wake, while_waiting);
    } catch (const std::system_error& error) {
      pipe_failed(error);
    }
    if (!ready) {
      if (wake < until) continue;  // a frame is due
      return std::nullopt;
    }
    char buffer[65536];
    const ssize_t got = read(from_browser_.get(), buffer, sizeof buffer);
    if (got > 0) {
      received_.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      throw DevToolsBroken(kClosedItsPipe);
    } else if (errno != EINTR && errno != EAGAIN) {
      throw DevToolsBroken("the browser's pipe failed");
    }
  }
}

void DevToolsPipe::give_frames(std::string session) noexcept {
  frames_for_ = std::move(session);
  // A frame asked of an earlier tab may never be answered: its context is gone.
  frame_asked_ = 0;
  next_frame_ = Clock::now() + kFramePeriod;
}

std::optional<DevToolsPipe::Clock::time_point> DevToolsPipe::frame_due(Clock::time_point until) {
  if (frames_for_.empty() || frame_asked_ != 0) return std::nullopt;
  const Clock::time_point now = Clock::now();
  if (now >= next_frame_) {
    frame_asked_ =
        send("HeadlessExperimental.beginFrame", {{"noDisplayUpdates", true}}, frames_for_, until);
    next_frame_ = now + kFramePeriod;
    return std::nullopt;
  }
  return std::min(until, next_frame_);
}

void DevToolsPipe::keep_event(json event) {
  if (event_hook && event_hook(event)) return;
  if (events_.size() >= kMaxKeptEvents) events_.pop_front();
  events_.push_back(std::move(event));
}

json DevToolsPipe::call(const std::string& method, const json& params, const std::string& session,
                        Clock::time_point deadline) {
  std::optional<json> result = call_until(method, params, session, deadline);
  if (!result) throw DevToolsBroken("the browser did not answer in time");
  return std::move(*result);
}

std::optional<json> DevToolsPipe::call_until(const std::string& method, const json& params,
                                             const std::string& session, Clock::time_point until) {
  const long long id = send(method, params, session, until);
  for (;;) {
    std::optional<json> received = receive_until(until);
    if (!received) return std::nullopt;
    json& message = *received;
    const auto found = message.find("id");
    if (found == message.end()) {
      if (message.contains("method")) keep_event(std::move(message));
      continue;
    }
    if (!found->is_number_integer() || found->get<long long>() != id) continue;  // a post()'s
    if (const auto error = message.find("error"); error != message.end()) {
      std::string what = method + " refused";
      if (error->is_object() && error->contains("message") && (*error)["message"].is_string())
        what += ": " + (*error)["message"].get<std::string>();
      throw DevToolsRefused(what);
    }
    const auto result = message.find("result");
    if (result == message.end() || !result->is_object())
      throw DevToolsBroken("the browser's answer to " + method + " has no result");
    return *result;
  }
}

void DevToolsPipe::post(const std::string& method, const json& params, const std::string& session,
                        Clock::time_point deadline) {
  send(method, params, session, deadline);
}

json DevToolsPipe::wait_for_event(const std::string& method, const std::string& session,
                                  const std::function<bool(const json&)>& wanted,
                                  Clock::time_point deadline) {
  std::optional<json> params = wait_for_event_until(method, session, wanted, deadline);
  if (!params) throw DevToolsBroken("the browser did not answer in time");
  return std::move(*params);
}

std::optional<json> DevToolsPipe::wait_for_event_until(
    const std::string& method, const std::string& session,
    const std::function<bool(const json&)>& wanted, Clock::time_point until) {
  auto matches = [&](const json& event) {
    const auto m = event.find("method");
    if (m == event.end() || !m->is_string() || *m != method) return false;
    const auto s = event.find("sessionId");
    const std::string from = s != event.end() && s->is_string() ? s->get<std::string>() : "";
    const auto params = event.find("params");
    return from == session && params != event.end() && params->is_object() && wanted(*params);
  };
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (matches(*it)) {
      json params = std::move((*it)["params"]);
      events_.erase(events_.begin(), it + 1);
      return params;
    }
  }
  events_.clear();
  for (;;) {
    std::optional<json> received = receive_until(until);
    if (!received) return std::nullopt;
    json& message = *received;
    if (message.contains("id") || !message.contains("method")) continue;
    // The awaited event too: what the hook answers may hang on it (a tab's on how far its
    // document has got). Anything else before the awaited event would be taken with it, and
    // is not kept.
    if (event_hook && event_hook(message)) continue;
    if (matches(message)) return std::move(message["params"]);
    // A page that crashed sends no more events: waiting on would only run into the deadline.
    const auto s = message.find("sessionId");
    if (message["method"] == "Inspector.targetCrashed" && s != message.end() && *s == session)
      throw DevToolsRefused("the page crashed");
  }
}

void DevToolsPipe::drop_events(const std::string& session) {
  std::erase_if(events_, [&](const json& event) {
    const auto s = event.find("sessionId");
    return s != event.end() && s->is_string() && *s == session;
  });
}

}  // namespace varrowen
